# The `macos` preset: the universal macOS bundles ratebound.vst3, ratebound-stereo.vst3,
# ratebound.clap and ratebound.component, cross-built on Linux and inspected, and both slices of
# each run through the test Mach-O loader (tests/loaders/macho/): the two .vst3 by the end-to-end
# tests, ratebound.clap by our CLAP host's tests.
# All four are made from the same slice builds, in the same steps.
#
# The project is built twice more below this tree, once per slice, with the toolchains
# cmake/macos-x86_64.cmake and cmake/macos-arm64.cmake, so that each slice comes from the same
# targets, flags and bundle description (bundle/macos.cmake) as a build on a Mac. Each module
# file is stripped, its debug information kept in a dSYM, and llvm-lipo joins the two; Info.plist
# and PkgInfo are the ones bundle/macos.cmake made. A third, native build of the Linux module supplies
# moduleinfo.json: the catalogue comes from the same factory code, whose class IDs are laid out
# alike on Linux and macOS, and tools/moduleinfo writes what that module reports once loaded, as
# it does for the Linux bundle.
include(ExternalProject)

set(RATEBOUND_ZIG_DIR "${PROJECT_SOURCE_DIR}/build/toolchains/zig-0.11.0"
    CACHE PATH "Zig 0.11.0 as scripts/install-zig.sh installs it")
if(NOT EXISTS "${RATEBOUND_ZIG_DIR}/zig")
  message(STATUS "Installing Zig into ${RATEBOUND_ZIG_DIR}")
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/install-zig.sh" "${RATEBOUND_ZIG_DIR}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "scripts/install-zig.sh failed")
  endif()
endif()
find_program(RATEBOUND_LIPO NAMES llvm-lipo-14 llvm-lipo REQUIRED)
find_program(RATEBOUND_MACHO_STRIP NAMES llvm-strip-14 llvm-strip REQUIRED)
find_program(RATEBOUND_DWARFDUMP NAMES llvm-dwarfdump-14 llvm-dwarfdump REQUIRED)
find_program(RATEBOUND_SYMBOLIZER NAMES llvm-symbolizer-14 llvm-symbolizer REQUIRED)
find_program(RATEBOUND_OTOOL NAMES llvm-otool-14 llvm-otool REQUIRED)
find_program(RATEBOUND_OBJDUMP NAMES llvm-objdump-14 llvm-objdump REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The three builds run side by side, two compilations each.
set(sub_build_jobs 2)

set(bundle "${CMAKE_BINARY_DIR}/ratebound.vst3")
# Each slice's build gathers its debug information into a dSYM as it links (cmake/DebugSymbols.cmake).
set(slice_dsym "debug-symbols/MacOS/ratebound.vst3.dSYM")
set(slices)
foreach(arch x86_64 arm64)
  set(slice_bundle "${CMAKE_BINARY_DIR}/${arch}/ratebound.vst3")
  ExternalProject_Add(ratebound_macos_${arch}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/${arch}"
    PREFIX "${CMAKE_BINARY_DIR}/steps"
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/macos-${arch}.cmake
      -DRATEBOUND_ZIG_DIR=${RATEBOUND_ZIG_DIR}
      -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_C_FLAGS_RELEASE=-O2 -g"
      "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g"
      -DBUILD_TESTING=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
                  --target ratebound ratebound_stereo ratebound_clap ratebound_au
                  --parallel ${sub_build_jobs}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS
      "${slice_bundle}/Contents/MacOS/ratebound"
      "${slice_bundle}/Contents/Info.plist"
      "${slice_bundle}/Contents/PkgInfo"
      "${CMAKE_BINARY_DIR}/${arch}/${slice_dsym}/Contents/Info.plist"
      "${CMAKE_BINARY_DIR}/${arch}/${slice_dsym}/Contents/Resources/DWARF/ratebound"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound-stereo.vst3/Contents/MacOS/ratebound-stereo"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound-stereo.vst3/Contents/Info.plist"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound-stereo.vst3/Contents/PkgInfo"
      "${CMAKE_BINARY_DIR}/${arch}/debug-symbols/MacOS/ratebound-stereo.vst3.dSYM/Contents/Info.plist"
      "${CMAKE_BINARY_DIR}/${arch}/debug-symbols/MacOS/ratebound-stereo.vst3.dSYM/Contents/Resources/DWARF/ratebound-stereo"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound.clap/Contents/MacOS/ratebound"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound.clap/Contents/Info.plist"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound.clap/Contents/PkgInfo"
      "${CMAKE_BINARY_DIR}/${arch}/debug-symbols/MacOS/ratebound.clap.dSYM/Contents/Info.plist"
      "${CMAKE_BINARY_DIR}/${arch}/debug-symbols/MacOS/ratebound.clap.dSYM/Contents/Resources/DWARF/ratebound"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound.component/Contents/MacOS/ratebound"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound.component/Contents/Info.plist"
      "${CMAKE_BINARY_DIR}/${arch}/ratebound.component/Contents/PkgInfo"
      "${CMAKE_BINARY_DIR}/${arch}/debug-symbols/MacOS/ratebound.component.dSYM/Contents/Info.plist"
      "${CMAKE_BINARY_DIR}/${arch}/debug-symbols/MacOS/ratebound.component.dSYM/Contents/Resources/DWARF/ratebound")
  list(APPEND slices "${slice_bundle}/Contents/MacOS/ratebound")
endforeach()

set(catalogue_json "${CMAKE_BINARY_DIR}/catalogue/ratebound.vst3/Contents/Resources/moduleinfo.json")
set(stereo_catalogue_json
    "${CMAKE_BINARY_DIR}/catalogue/ratebound-stereo.vst3/Contents/Resources/moduleinfo.json")
ExternalProject_Add(ratebound_macos_catalogue
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${CMAKE_BINARY_DIR}/catalogue"
  PREFIX "${CMAKE_BINARY_DIR}/steps"
  CMAKE_ARGS
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_TESTING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ratebound_moduleinfo_json
                --parallel ${sub_build_jobs}
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${catalogue_json}" "${stereo_catalogue_json}")

# What ships is stripped: llvm-strip takes out the debug map and the local symbols, and writes
# the arm64 slice's ad-hoc signature anew over the changed bytes (the checks below verify it page
# by page). The slices' dSYMs, which their builds made from the objects that each debug map
# names, are joined into debug-symbols/macos/<name>.dSYM, which matches the shipped slices by
# UUID, for reading crash reports. Info.plist and PkgInfo are the x86-64 slice build's (both
# builds write the same). The same steps make ratebound.vst3, ratebound-stereo.vst3,
# ratebound.clap and ratebound.component; each bundle's executable is named after the bundle's
# stem (ratebound-stereo for ratebound-stereo.vst3, ratebound for the others).
function(ratebound_macos_universal name)
  string(REGEX REPLACE "\\.[a-z0-9]+$" "" executable "${name}")
  set(universal "${CMAKE_BINARY_DIR}/${name}")
  set(joined_dsym "${CMAKE_BINARY_DIR}/debug-symbols/macos/${name}.dSYM")
  set(stripped_slices)
  set(dwarf_slices)
  foreach(arch x86_64 arm64)
    set(linked "${CMAKE_BINARY_DIR}/${arch}/${name}/Contents/MacOS/${executable}")
    set(stripped "${CMAKE_BINARY_DIR}/stripped/${name}/${arch}/${executable}")
    add_custom_command(
      OUTPUT "${stripped}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/stripped/${name}/${arch}"
      COMMAND ${RATEBOUND_MACHO_STRIP} -S -x -o "${stripped}" "${linked}"
      DEPENDS "${linked}"
      VERBATIM)
    list(APPEND stripped_slices "${stripped}")
    list(APPEND dwarf_slices
         "${CMAKE_BINARY_DIR}/${arch}/debug-symbols/MacOS/${name}.dSYM/Contents/Resources/DWARF/${executable}")
  endforeach()
  add_custom_command(
    OUTPUT "${universal}/Contents/MacOS/${executable}"
           "${joined_dsym}/Contents/Resources/DWARF/${executable}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${universal}/Contents/MacOS"
            "${joined_dsym}/Contents/Resources/DWARF"
    COMMAND ${RATEBOUND_LIPO} -create ${stripped_slices}
            -output "${universal}/Contents/MacOS/${executable}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            "${CMAKE_BINARY_DIR}/arm64/debug-symbols/MacOS/${name}.dSYM/Contents/Info.plist"
            "${joined_dsym}/Contents"
    COMMAND ${RATEBOUND_LIPO} -create ${dwarf_slices}
            -output "${joined_dsym}/Contents/Resources/DWARF/${executable}"
    DEPENDS ${stripped_slices} ${dwarf_slices}
    COMMENT "Joining the x86_64 and arm64 slices of ${name}, and their dSYMs"
    VERBATIM)
  set(x86_64_contents "${CMAKE_BINARY_DIR}/x86_64/${name}/Contents")
  add_custom_command(
    OUTPUT "${universal}/Contents/Info.plist" "${universal}/Contents/PkgInfo"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            "${x86_64_contents}/Info.plist" "${x86_64_contents}/PkgInfo" "${universal}/Contents"
    DEPENDS "${x86_64_contents}/Info.plist" "${x86_64_contents}/PkgInfo"
    VERBATIM)
  set(${name}_outputs "${universal}/Contents/MacOS/${executable}"
      "${joined_dsym}/Contents/Resources/DWARF/${executable}" "${universal}/Contents/Info.plist"
      "${universal}/Contents/PkgInfo" PARENT_SCOPE)
endfunction()

set(dsym "${CMAKE_BINARY_DIR}/debug-symbols/macos/ratebound.vst3.dSYM")
ratebound_macos_universal(ratebound.vst3)
add_custom_command(
  OUTPUT "${bundle}/Contents/Resources/moduleinfo.json"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${catalogue_json}" "${bundle}/Contents/Resources"
  DEPENDS "${catalogue_json}"
  VERBATIM)
add_custom_target(ratebound_macos_bundle ALL
  DEPENDS ${ratebound.vst3_outputs} "${bundle}/Contents/Resources/moduleinfo.json")

# ratebound-stereo.vst3 from the same slices, its catalogue from the same native build.
set(stereo_bundle "${CMAKE_BINARY_DIR}/ratebound-stereo.vst3")
set(stereo_dsym "${CMAKE_BINARY_DIR}/debug-symbols/macos/ratebound-stereo.vst3.dSYM")
ratebound_macos_universal(ratebound-stereo.vst3)
add_custom_command(
  OUTPUT "${stereo_bundle}/Contents/Resources/moduleinfo.json"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${stereo_catalogue_json}"
          "${stereo_bundle}/Contents/Resources"
  DEPENDS "${stereo_catalogue_json}"
  VERBATIM)
add_custom_target(ratebound_macos_stereo_bundle ALL
  DEPENDS ${ratebound-stereo.vst3_outputs} "${stereo_bundle}/Contents/Resources/moduleinfo.json")

# ratebound.clap from the same slices.
set(clap_bundle "${CMAKE_BINARY_DIR}/ratebound.clap")
set(clap_dsym "${CMAKE_BINARY_DIR}/debug-symbols/macos/ratebound.clap.dSYM")
ratebound_macos_universal(ratebound.clap)
add_custom_target(ratebound_macos_clap_bundle ALL DEPENDS ${ratebound.clap_outputs})

# ratebound.component, the Audio Unit, from the same slices.
set(au_bundle "${CMAKE_BINARY_DIR}/ratebound.component")
set(au_dsym "${CMAKE_BINARY_DIR}/debug-symbols/macos/ratebound.component.dSYM")
ratebound_macos_universal(ratebound.component)
add_custom_target(ratebound_macos_au_bundle ALL DEPENDS ${ratebound.component_outputs})

# The test hosts that run each slice's own machine code through the test Mach-O loader
# (tests/loaders/macho/): for x86-64 a native build with clang, which extends narrow arguments to 32 bits
# as the slice's clang-built code expects of its callers (GCC does not promise it); for arm64 the
# AArch64 cross build, whose programs run under qemu. Each builds the VST3 end-to-end tests, the
# CLAP host's tests and our Audio Unit host's tests (tests/au/).
# The release builds only what ships (OFF) and runs the tests of this tree on its copy.
option(RATEBOUND_MACOS_RUN_TESTS "Build the test hosts that run the slices (tests/loaders/macho/)" ON)
find_program(RATEBOUND_CLANG NAMES clang-14 REQUIRED)
find_program(RATEBOUND_CLANGXX NAMES clang++-14 REQUIRED)
set(run_x86_64_args -DCMAKE_C_COMPILER=${RATEBOUND_CLANG} -DCMAKE_CXX_COMPILER=${RATEBOUND_CLANGXX})
set(run_arm64_args -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake)
set(run_slices)
if(RATEBOUND_MACOS_RUN_TESTS)
  set(run_slices x86_64 arm64)
endif()
foreach(slice ${run_slices})
  ExternalProject_Add(ratebound_macos_run_${slice}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/run-${slice}"
    PREFIX "${CMAKE_BINARY_DIR}/steps"
    CMAKE_ARGS
      ${run_${slice}_args}
      -DCMAKE_BUILD_TYPE=Release
      -DRATEBOUND_MACHO_RUN=ON
      -DRATEBOUND_BUNDLE_DIR=${bundle}
      -DRATEBOUND_CLAP_FILE=${CMAKE_BINARY_DIR}/ratebound.clap
      -DRATEBOUND_AU_FILE=${au_bundle}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
                  --target macos_run_tests macos_run_clap_tests macos_run_au_tests
                  --parallel ${sub_build_jobs}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${CMAKE_BINARY_DIR}/run-${slice}/tests/loaders/macho/macos_run_tests"
                     "${CMAKE_BINARY_DIR}/run-${slice}/tests/loaders/macho/macos_run_clap_tests"
                     "${CMAKE_BINARY_DIR}/run-${slice}/tests/au/macos_run_au_tests")
endforeach()


enable_testing()
include(${PROJECT_SOURCE_DIR}/tests/packaging/macos_tests.cmake)

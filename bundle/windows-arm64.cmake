# The Windows x86-64 build also builds the ARM64 modules (cmake/windows-arm64.cmake, a build of
# this project below <build>/arm64) and puts ratebound.vst3's and ratebound-stereo.vst3's into
# Contents/arm64-win of its own bundles: one bundle for both Windows architectures. An ARM64 host loads Contents/arm64-win, an
# x64 host (and an ARM64EC host, after the arm64ec-win and arm64x-win folders it looks for first)
# Contents/x86_64-win. CLAP has no such folders: the ARM64 ratebound.clap stays in
# <build>/arm64. Included from CMakeLists.txt.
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
find_program(RATEBOUND_ARM64_OBJCOPY NAMES llvm-objcopy-14 REQUIRED)

set(arm64_dir "${CMAKE_BINARY_DIR}/arm64")
set(RATEBOUND_ARM64_CLAP_FILE "${arm64_dir}/ratebound.clap"
    CACHE INTERNAL "The ARM64 ratebound.clap of the Windows build")
set(RATEBOUND_ARM64_DEBUG_DIR "${arm64_dir}/debug-symbols/arm64-win"
    CACHE INTERNAL "The debug files of the ARM64 modules")
# The same build type, optimisation, folder names and install folders as this build.
ExternalProject_Add(ratebound_windows_arm64
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${arm64_dir}"
  PREFIX "${CMAKE_BINARY_DIR}/arm64-steps"
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/windows-arm64.cmake
    -DRATEBOUND_ZIG_DIR=${RATEBOUND_ZIG_DIR}
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    "-DCMAKE_C_FLAGS_RELEASE=${CMAKE_C_FLAGS_RELEASE}"
    "-DCMAKE_CXX_FLAGS_RELEASE=${CMAKE_CXX_FLAGS_RELEASE}"
    -DBUILD_TESTING=OFF
    -DRATEBOUND_SOURCE_PREFIX=${RATEBOUND_SOURCE_PREFIX}
    -DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX}
    -DRATEBOUND_INSTALL_USER=${RATEBOUND_INSTALL_USER}
    "-DRATEBOUND_VST3_DIR=${RATEBOUND_VST3_DIR}"
    "-DRATEBOUND_CLAP_DIR=${RATEBOUND_CLAP_DIR}"
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
                --target ratebound ratebound_stereo ratebound_clap --parallel 2
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${arm64_dir}/ratebound.vst3/Contents/arm64-win/ratebound.vst3"
                   "${arm64_dir}/ratebound-stereo.vst3/Contents/arm64-win/ratebound-stereo.vst3"
                   "${RATEBOUND_ARM64_CLAP_FILE}"
                   "${RATEBOUND_ARM64_DEBUG_DIR}/ratebound.vst3.debug"
                   "${RATEBOUND_ARM64_DEBUG_DIR}/ratebound-stereo.vst3.debug"
                   "${RATEBOUND_ARM64_DEBUG_DIR}/ratebound.clap.debug")

# Each ARM64 module into its bundle, installed with the bundle (ratebound_install_bundle copies
# the whole folder), then stripped as the x86-64 module is, with its debug link to the ARM64
# build's debug file (in that build's debug-symbols/arm64-win, beside ratebound.clap's).
set(arm64_copies)
foreach(name ratebound ratebound-stereo)
  set(module "${CMAKE_BINARY_DIR}/${name}.vst3/Contents/arm64-win/${name}.vst3")
  set(built "${arm64_dir}/${name}.vst3/Contents/arm64-win/${name}.vst3")
  add_custom_command(
    OUTPUT "${module}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${built}" "${module}"
    DEPENDS "${built}"
    COMMENT "Putting the ARM64 module into ${name}.vst3/Contents/arm64-win"
    VERBATIM)
  list(APPEND arm64_copies "${module}")
  install(CODE "
    set(dir \"${RATEBOUND_INSTALLED_VST3_DIR}\")
    if(NOT IS_ABSOLUTE \"\${dir}\")
      set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    endif()
    set(installed \"\$ENV{DESTDIR}\${dir}/${name}.vst3/Contents/arm64-win/${name}.vst3\")
    message(STATUS \"Stripping: \${installed}\")
    execute_process(COMMAND \"${RATEBOUND_ARM64_OBJCOPY}\" --strip-all --remove-section=.comment
                            \"--add-gnu-debuglink=${RATEBOUND_ARM64_DEBUG_DIR}/${name}.vst3.debug\"
                            \"\${installed}\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"Could not strip \${installed}\")
    endif()"
    COMPONENT plugin)
endforeach()
list(GET arm64_copies 0 module)
set(RATEBOUND_ARM64_MODULE "${module}" CACHE INTERNAL "The ARM64 module in the two-architecture bundle")
list(GET arm64_copies 1 module)
set(RATEBOUND_ARM64_STEREO_MODULE "${module}"
    CACHE INTERNAL "The ARM64 module in the two-architecture stereo bundle")
add_custom_target(ratebound_arm64 ALL DEPENDS ${arm64_copies} ratebound_windows_arm64)
add_dependencies(ratebound ratebound_arm64)
add_dependencies(ratebound_stereo ratebound_arm64)

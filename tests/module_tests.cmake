# The built module as hosts meet it: loaded from the bundle on disk, its exports and libraries,
# the entry's directories, allocation failures, and a real third-party scanner.
if(WIN32 OR APPLE)
  return()  # the Linux module; the other platforms bring their own checks
endif()

find_package(nlohmann_json 3 REQUIRED)

# Loads the bundle through its exported functions only; the module's own code is not linked in,
# apart from the core for computing the expected limiter output and parameter mapping.
add_executable(module_bundle_tests
  module_bundle_test.cpp
  module_end_to_end_test.cpp
  module_factory_test.cpp
)
target_link_libraries(module_bundle_tests PRIVATE
  ratebound_loader ratebound_fake_host ratebound_vst3 nlohmann_json::nlohmann_json GTest::gtest_main)
# The bundle's platform folder, after the target processor: x86_64-linux, aarch64-linux.
set(platform_folder "${CMAKE_SYSTEM_PROCESSOR}-linux")
target_compile_definitions(module_bundle_tests PRIVATE
  RATEBOUND_BUNDLE_DIR="${RATEBOUND_BUNDLE_DIR}" RATEBOUND_PLATFORM_FOLDER="${platform_folder}"
  RATEBOUND_MODULE_FILE="ratebound.so" RATEBOUND_PROBE_BUNDLE_DIR="${CMAKE_CURRENT_BINARY_DIR}/probe.vst3")
add_dependencies(module_bundle_tests ratebound ratebound_moduleinfo_json ratebound_paths_probe)
gtest_discover_tests(module_bundle_tests DISCOVERY_TIMEOUT 60)

# The entry's hidden state made readable: the same entry code in a small module of its own, with
# three extra exports, laid out as a bundle so that it finds itself as the real module does.
add_library(ratebound_paths_probe MODULE module_paths_probe.cpp)
target_link_libraries(ratebound_paths_probe PRIVATE ratebound_entry)
set_target_properties(ratebound_paths_probe PROPERTIES
  PREFIX "" OUTPUT_NAME probe SUFFIX .so
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/probe.vst3/Contents/${platform_folder}")
add_executable(module_paths_tests module_paths_test.cpp)
target_link_libraries(module_paths_tests PRIVATE GTest::gtest_main ${CMAKE_DL_LIBS})
target_include_directories(module_paths_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(module_paths_tests PRIVATE
  RATEBOUND_PROBE_BUNDLE_DIR="${CMAKE_CURRENT_BINARY_DIR}/probe.vst3"
  RATEBOUND_PLATFORM_FOLDER="${platform_folder}")
add_dependencies(module_paths_tests ratebound_paths_probe)
gtest_discover_tests(module_paths_tests DISCOVERY_TIMEOUT 60)

# The factory and the entry linked in statically, with malloc and calloc wrapped so that a test can make
# the next allocation fail.
add_executable(module_alloc_tests module_alloc_test.cpp wrapped_alloc.cpp)
target_link_libraries(module_alloc_tests PRIVATE ratebound_vst3 ratebound_entry ratebound_fake_host
  GTest::gtest_main)
target_link_options(module_alloc_tests PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc)
gtest_discover_tests(module_alloc_tests DISCOVERY_TIMEOUT 60)

# The CLAP adapter linked in statically, with malloc and calloc wrapped: what allocates, and
# refusing an instance that cannot be allocated.
add_executable(clap_alloc_tests clap_alloc_test.cpp wrapped_alloc.cpp)
target_link_libraries(clap_alloc_tests PRIVATE ratebound_clap_objects GTest::gtest_main)
target_link_options(clap_alloc_tests PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc)
gtest_discover_tests(clap_alloc_tests DISCOVERY_TIMEOUT 60)

# The checks of one built module file, <name>_exports_and_libraries and <name>_glibc_versions:
# it exports exactly its format's functions (the VST3 module's four where none are named), needs
# no library but the C and maths libraries, runs no static constructor, and references no
# C-library symbol version newer than glibc 2.17 (bundle/glibc-<cpu>.h). A sanitized build links
# the sanitizer runtimes, so only its exports are checked. The toolchain's own nm and readelf
# read the target's files. The names of the tests made go into <name>_checks.
function(ratebound_module_checks name target)
  set(exports)
  if(ARGN)
    set(exports "-DEXPORTS=${ARGN}")
  endif()
  if(RATEBOUND_SANITIZED)
    set(check_needed OFF)
  else()
    set(check_needed ON)
  endif()
  add_test(NAME ${name}_exports_and_libraries
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${target}> -DCHECK_NEEDED=${check_needed}
            ${exports} -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF}
            -P ${PROJECT_SOURCE_DIR}/tests/module_symbols_check.cmake)
  set(tests ${name}_exports_and_libraries)
  if(check_needed)
    add_test(NAME ${name}_glibc_versions
      COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DMODULE=$<TARGET_FILE:${target}>
              -DNEWEST=2.17 -P ${PROJECT_SOURCE_DIR}/tests/module_glibc_check.cmake)
    list(APPEND tests ${name}_glibc_versions)
  endif()
  set(${name}_checks ${tests} PARENT_SCOPE)
endfunction()

ratebound_module_checks(module ratebound)
ratebound_module_checks(clap_module ratebound_clap clap_entry)

# `cmake --install` into a scratch prefix lays the bundle out where hosts look for it. Only with
# the default destination, which follows the prefix: the others are real folders of this machine.
if(NOT RATEBOUND_INSTALL_USER AND NOT RATEBOUND_VST3_DIR AND NOT RATEBOUND_CLAP_DIR AND
   NOT RATEBOUND_LV2_DIR)
  add_test(NAME module_install_layout
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check -DARCH=${CMAKE_SYSTEM_PROCESSOR}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/module_install_check.cmake)
endif()

# A real third-party host: Ardour's VST3 scanner indexes the bundle. Skipped where it is absent;
# not run on a sanitized module, which an uninstrumented host cannot load, nor on a cross-built
# one, which the build machine's Ardour cannot load either.
if(NOT RATEBOUND_SANITIZED AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME ardour_vst3_scan
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ardour_scan_test.sh ${RATEBOUND_BUNDLE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/ardour-scan)
  set_tests_properties(ardour_vst3_scan PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS hosts)
endif()

# The whole end-to-end path under memcheck: no leak and no invalid access, in the module as well.
# Native builds only: valgrind does not run under qemu.
find_program(VALGRIND valgrind)
if(VALGRIND AND NOT RATEBOUND_SANITIZED AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME module_bundle_tests_memcheck
    COMMAND ${VALGRIND} --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect,possible
            --error-exitcode=1 $<TARGET_FILE:module_bundle_tests>)
  set_tests_properties(module_bundle_tests_memcheck PROPERTIES TIMEOUT 300)
endif()

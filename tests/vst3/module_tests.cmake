# The built module as hosts meet it: loaded from the bundle on disk, its exports and libraries,
# the entry's directories and allocation failures.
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
add_executable(module_alloc_tests module_alloc_test.cpp ${RATEBOUND_TEST_SUPPORT_DIR}/wrapped_alloc.cpp)
target_link_libraries(module_alloc_tests PRIVATE ratebound_vst3 ratebound_entry ratebound_fake_host
  GTest::gtest_main)
target_link_options(module_alloc_tests PRIVATE -Wl,--wrap=malloc -Wl,--wrap=calloc)
gtest_discover_tests(module_alloc_tests DISCOVERY_TIMEOUT 60)

ratebound_module_checks(module ratebound)

# The whole end-to-end path under memcheck: no leak and no invalid access, in the module as well.
# Native builds only: valgrind does not run under qemu.
find_program(VALGRIND valgrind)
if(VALGRIND AND NOT RATEBOUND_SANITIZED AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME module_bundle_tests_memcheck
    COMMAND ${VALGRIND} --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect,possible
            --error-exitcode=1 $<TARGET_FILE:module_bundle_tests>)
  set_tests_properties(module_bundle_tests_memcheck PROPERTIES TIMEOUT 300)
endif()

# Identifier bytes and result codes as the build lays them out. Registered on every platform: the
# native build checks the Linux values, the Windows cross build (under wine) the COM ones.
add_executable(platform_ids_test platform_ids_test.cpp)
target_link_libraries(platform_ids_test PRIVATE ratebound_vst3 GTest::gtest_main)
gtest_discover_tests(platform_ids_test)

if(NOT WIN32)
  return()
endif()

# The modules' machine, import and export tables and the absence of static constructors
# (packaging/module_checks.cmake): the x86-64 modules of this build and the ARM64 ones built
# beside them (bundle/windows-arm64.cmake), mono and stereo.
ratebound_windows_tables(windows_module_tables $<TARGET_FILE:ratebound> AMD64)
ratebound_windows_tables(windows_stereo_module_tables $<TARGET_FILE:ratebound_stereo> AMD64)
if(TARGET ratebound_windows_arm64)
  ratebound_windows_tables(windows_arm64_module_tables ${RATEBOUND_ARM64_MODULE} ARM64)
  ratebound_windows_tables(windows_arm64_stereo_module_tables ${RATEBOUND_ARM64_STEREO_MODULE} ARM64)
endif()

# The Windows entry in a DLL of its own that also shows its state and can fail an allocation on
# request; the entry tests load copies of it from folders they choose.
add_library(ratebound_entry_probe MODULE
  ${PROJECT_SOURCE_DIR}/vst3/module_entry_windows.cpp
  windows_entry_probe.cpp)
target_link_libraries(ratebound_entry_probe PRIVATE ratebound_module_flags)
target_link_options(ratebound_entry_probe PRIVATE -static -static-libgcc
  -Wl,--wrap=malloc -Wl,--wrap=free)
set_target_properties(ratebound_entry_probe PROPERTIES PREFIX "")

add_executable(windows_entry_test windows_entry_test.cpp)
target_link_libraries(windows_entry_test PRIVATE GTest::gtest_main)
add_dependencies(windows_entry_test ratebound_entry_probe)
gtest_discover_tests(windows_entry_test)

# The module from the bundle on disk, loaded as a Windows host loads it (LoadLibrary, so the
# system runs DllMain).
add_executable(windows_module_tests windows_module_test.cpp)
target_link_libraries(windows_module_tests PRIVATE ratebound_loader GTest::gtest_main)
target_compile_definitions(windows_module_tests PRIVATE RATEBOUND_BUNDLE_DIR="${RATEBOUND_BUNDLE_DIR}")
add_dependencies(windows_module_tests ratebound)
gtest_discover_tests(windows_module_tests)

# The end-to-end and factory tests through the bundle on disk, as on Linux.
add_executable(windows_bundle_tests module_end_to_end_test.cpp module_factory_test.cpp
  module_stereo_test.cpp)
target_link_libraries(windows_bundle_tests PRIVATE
  ratebound_loader ratebound_fake_host ratebound_vst3 GTest::gtest_main)
target_compile_definitions(windows_bundle_tests PRIVATE RATEBOUND_BUNDLE_DIR="${RATEBOUND_BUNDLE_DIR}")
add_dependencies(windows_bundle_tests ratebound ratebound_stereo)
gtest_discover_tests(windows_bundle_tests)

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
  module_stereo_test.cpp
)
target_link_libraries(module_bundle_tests PRIVATE
  ratebound_loader ratebound_fake_host ratebound_vst3 nlohmann_json::nlohmann_json GTest::gtest_main)
# The bundle's platform folder, after the target processor: x86_64-linux, aarch64-linux.
set(platform_folder "${CMAKE_SYSTEM_PROCESSOR}-linux")
target_compile_definitions(module_bundle_tests PRIVATE
  RATEBOUND_BUNDLE_DIR="${RATEBOUND_BUNDLE_DIR}" RATEBOUND_PLATFORM_FOLDER="${platform_folder}"
  RATEBOUND_MODULE_FILE="ratebound.so" RATEBOUND_PROBE_BUNDLE_DIR="${CMAKE_CURRENT_BINARY_DIR}/probe.vst3")
add_dependencies(module_bundle_tests ratebound ratebound_stereo ratebound_moduleinfo_json ratebound_paths_probe)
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
ratebound_module_checks(stereo_module ratebound_stereo)

# The whole end-to-end path under memcheck: no leak and no invalid access, in the module as well.
# Native builds only: valgrind does not run under qemu.
find_program(VALGRIND valgrind)
if(VALGRIND AND NOT RATEBOUND_SANITIZED AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME module_bundle_tests_memcheck
    COMMAND ${VALGRIND} --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect,possible
            --error-exitcode=1 $<TARGET_FILE:module_bundle_tests>)
  set_tests_properties(module_bundle_tests_memcheck PROPERTIES TIMEOUT 300)
endif()

# The stereo module's faults (tests/support/stereo_faults.cmake) in ratebound-stereo.vst3: each
# faulty module is the module's own entry and the one changed source over the adapter's objects,
# whose own copy of that source the linker then leaves out, laid out as a bundle of the stereo
# module's name for the end-to-end tests to load (RATEBOUND_TEST_STEREO_BUNDLE).
if(NOT CMAKE_CROSSCOMPILING AND NOT RATEBOUND_SANITIZED)
  include(${RATEBOUND_TEST_SUPPORT_DIR}/stereo_faults.cmake)
  set(vst3_faults ${RATEBOUND_STEREO_FAULTS}
    "mono_bus|vst3/plugin_component.cpp|bus->channelCount = static_cast<int32_t>(pluginFrom(self)->channels)|bus->channelCount = static_cast<int32_t>(pluginFrom(self)->channels != 0)")
  set(each StereoModule.EachChannelIsTheReferenceLoopOfItsInputWithChangesInsideBlocks)
  set(buses StereoModule.BusesAreStereoByDefaultAndFollowTheArrangementAcceptedWhileInactive)
  set(faults_failing_shared_state ${each} StereoModule.OneChannelsInputNeverMovesTheOthersOutput)
  set(faults_failing_unprocessed_channel ${each})
  set(faults_failing_unguarded_aliasing
    StereoModule.InPlaceAndSharedBuffersGiveEachChannelItsOwnInput)
  set(faults_failing_mono_bus ${buses})
  set(faults_passing_shared_state ${buses})
  set(faults_passing_unprocessed_channel ${buses})
  # Aliased buffers alone show the unguarded run: every other block is as it should be.
  set(faults_passing_unguarded_aliasing ${buses} ${each})
  set(faults_passing_mono_bus
    StereoModule.TheCatalogueIsTheMonoOnesWithTheStereoClassesNamesAndSubcategories ${each})
  foreach(fault_line IN LISTS vst3_faults)
    ratebound_fault_from_line("${fault_line}" fault source faulty)
    set(bundle "${CMAKE_BINARY_DIR}/faults/${fault}/ratebound-stereo.vst3")
    add_library(ratebound_vst3_fault_${fault} MODULE
      ${PROJECT_SOURCE_DIR}/vst3/plugin_factory_export.cpp ${faulty})
    target_link_libraries(ratebound_vst3_fault_${fault} PRIVATE ratebound_vst3 ratebound_entry)
    target_compile_definitions(ratebound_vst3_fault_${fault} PRIVATE
      RATEBOUND_MODULE_FACTORY=stereoFactory)
    set_target_properties(ratebound_vst3_fault_${fault} PROPERTIES
      PREFIX "" OUTPUT_NAME ratebound-stereo SUFFIX .so LINKER_LANGUAGE C
      LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/${platform_folder}")
    target_link_options(ratebound_vst3_fault_${fault} PRIVATE -static-libgcc -Wl,-z,defs)
    add_dependencies(module_bundle_tests ratebound_vst3_fault_${fault})
    ratebound_fault_test(vst3 ${fault} hosts
      COMMAND $<TARGET_FILE:module_bundle_tests> --gtest_filter=StereoModule*
      ENVIRONMENT RATEBOUND_TEST_STEREO_BUNDLE=${bundle}
      FAILING ${faults_failing_${fault}}
      PASSING ${faults_passing_${fault}})
  endforeach()
endif()

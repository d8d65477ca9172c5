# The audio processor, driven through its function tables by the fake host.
add_executable(processor_tests
  processor_harness.cpp
  processor_component_test.cpp
  processor_state_test.cpp
  processor_process_test.cpp
  processor_random_test.cpp
)
target_link_libraries(processor_tests PRIVATE ratebound_vst3 ratebound_fake_host GTest::gtest_main)
gtest_discover_tests(processor_tests DISCOVERY_TIMEOUT 60)

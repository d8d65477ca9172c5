# The edit controller and the value texts, driven through the function tables as a host does.
add_executable(controller_tests
  value_text_test.cpp
  controller_object_test.cpp
  controller_parameters_test.cpp
  controller_text_test.cpp
  controller_text_sweep_test.cpp
)
target_include_directories(controller_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(controller_tests PRIVATE ratebound_vst3 ratebound_fake_host GTest::gtest_main)
gtest_discover_tests(controller_tests DISCOVERY_TIMEOUT 60)

# Needs the processor's state operations as well.
add_executable(controller_state_handover_tests controller_state_handover_test.cpp)
target_include_directories(controller_state_handover_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(controller_state_handover_tests
  PRIVATE ratebound_vst3 ratebound_fake_host GTest::gtest_main)
gtest_discover_tests(controller_state_handover_tests DISCOVERY_TIMEOUT 60)

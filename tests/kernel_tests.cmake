# The shipped limiter kernel against the serial reference loop, bit for bit.
add_executable(kernel_tests kernel_differential_test.cpp)
target_link_libraries(kernel_tests PRIVATE ratebound_dsp GTest::gtest_main)
gtest_discover_tests(kernel_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS kernel)

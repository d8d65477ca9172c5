# The shipped limiter kernel against the serial reference loop, bit for bit.
add_executable(kernel_tests kernel_differential_test.cpp)
target_link_libraries(kernel_tests PRIVATE ratebound_dsp GTest::gtest_main)
gtest_discover_tests(kernel_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS kernel)

# The choice of path on processors other than this machine's: qemu's user-mode emulator answers
# CPUID as the model it is given does. Nehalem has no AVX, Sandy Bridge AVX but not AVX2 (as many
# Intel Macs of 2011 to 2013), Haswell AVX2. On each the tests must find the path chosen that the
# model runs, run every path it has and report the others skipped. Not under the sanitizers, whose
# runtimes do not run under qemu's user mode.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64"
   AND NOT CMAKE_CROSSCOMPILING AND NOT RATEBOUND_SANITIZED)
  find_program(RATEBOUND_QEMU_X86_64 qemu-x86_64)
  if(RATEBOUND_QEMU_X86_64)
    foreach(model_path IN ITEMS Nehalem:sse2 SandyBridge:sse2 Haswell:avx2)
      string(REPLACE ":" ";" model_path "${model_path}")
      list(GET model_path 0 model)
      list(GET model_path 1 path)
      add_test(NAME kernel_choice_on_${model}
               COMMAND ${RATEBOUND_QEMU_X86_64} -cpu ${model} $<TARGET_FILE:kernel_tests>)
      set_tests_properties(kernel_choice_on_${model} PROPERTIES
        ENVIRONMENT RATEBOUND_EXPECT_KERNEL=${path} LABELS kernel)
    endforeach()
  endif()
endif()

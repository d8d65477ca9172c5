# Reliability: the committed fuzz corpora replayed without libFuzzer (the fuzzing itself is
# scripts/stage-fuzz.sh), hostile call orders, and stress cycles with memory use watched.
# Linux only: these load the bundle with dlopen, read /proc and the x86-64 MXCSR.
if(WIN32 OR APPLE OR CMAKE_CROSSCOMPILING)
  return()
endif()

# Each VST3 fuzz target with a plain main that runs it once over every input of its corpus: crash
# inputs added to fuzz/corpus/ stay regression tests in every build, sanitized ones included.
foreach(target value_text state process objects)
  add_executable(fuzz_replay_${target}
    ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${target}.cpp ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${target} PRIVATE ratebound_vst3 ratebound_fake_host)
  add_test(NAME fuzz_corpus_${target}
    COMMAND fuzz_replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target})
  set_tests_properties(fuzz_corpus_${target} PROPERTIES LABELS fuzz-corpus)
endforeach()
target_sources(fuzz_replay_objects PRIVATE ${PROJECT_SOURCE_DIR}/vst3/plugin_factory_export.cpp)
target_link_libraries(fuzz_replay_objects PRIVATE ratebound_entry)

add_executable(reliability_call_order_tests reliability_call_order_test.cpp)
target_link_libraries(reliability_call_order_tests PRIVATE
  ratebound_vst3 ratebound_loader ratebound_fake_host GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(reliability_call_order_tests PRIVATE
  RATEBOUND_BUNDLE_DIR="${RATEBOUND_BUNDLE_DIR}")
add_dependencies(reliability_call_order_tests ratebound)
gtest_discover_tests(reliability_call_order_tests DISCOVERY_TIMEOUT 60)

add_executable(reliability_stress_tests reliability_stress_test.cpp)
target_link_libraries(reliability_stress_tests PRIVATE
  ratebound_vst3 ratebound_loader ratebound_fake_host GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(reliability_stress_tests PRIVATE
  RATEBOUND_BUNDLE_DIR="${RATEBOUND_BUNDLE_DIR}"
  $<$<BOOL:${RATEBOUND_SANITIZED}>:RATEBOUND_STRESS_REDUCED>)
add_dependencies(reliability_stress_tests ratebound)
gtest_discover_tests(reliability_stress_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS stress TIMEOUT 300)

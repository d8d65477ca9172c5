# The WebAssembly build's limiter over the benchmark's signals (bench/wasm_bench.cpp), which
# scripts/wasm-bench.mjs times under Node against the native benchmark. The benchmark code here
# uses the C++ library's containers and random numbers: libc++, linked into this module only.
add_executable(ratebound_wasm_bench ${CMAKE_CURRENT_LIST_DIR}/wasm_bench.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/signals.cpp)
target_link_libraries(ratebound_wasm_bench PRIVATE ratebound_dsp)
target_compile_options(ratebound_wasm_bench PRIVATE -fno-exceptions)
target_link_options(ratebound_wasm_bench PRIVATE
  -mexec-model=reactor -nostartfiles LINKER:--no-entry
  LINKER:--export=ratebound_bench_signal_count LINKER:--export=ratebound_bench_signal_name
  LINKER:--export=ratebound_bench_path LINKER:--export=ratebound_bench_run
  LINKER:--export=__wasm_call_ctors)
set_target_properties(ratebound_wasm_bench PROPERTIES OUTPUT_NAME wasm_bench SUFFIX .wasm)

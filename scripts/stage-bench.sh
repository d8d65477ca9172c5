#!/usr/bin/env bash
# Benchmark smoke stage: builds ratebound_bench in the default preset's directory, runs every
# benchmark once, very briefly, and turns the JSON into the ratio tables, so that the benchmark and
# scripts/bench-ratios.py keep working; then times the WebAssembly module's limiter under Node on
# the same signals and prints it as a ratio to that run (scripts/wasm-bench.mjs). Speed is never judged here: CI machines are shared and
# small, and the timings of so short a run mean nothing.
#
#   BENCH_BUILD_DIR=build/my-perf scripts/stage-bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD_DIR:-build/default}

cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target ratebound_bench

out="$build/bench-smoke.json"
"$build/bench/ratebound_bench" --benchmark_min_time=0.001 --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null
python3 scripts/bench-ratios.py "$out"

# The WebAssembly module's limiter under Node on the same signals, as a ratio to the native run.
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target ratebound_wasm_bench >/dev/null
node scripts/wasm-bench.mjs build/wasm/wasm_bench.wasm "$out" "${WASM_BENCH_MS:-50}"

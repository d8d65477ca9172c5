#!/usr/bin/env bash
# CI stage: cross-builds the Linux AArch64 module, its tests and the benchmark into
# build/linux-arm64 and runs the tests under qemu's user-mode emulator (the linux-arm64 workflow
# preset), then runs every benchmark once, very briefly, under qemu and turns the JSON into the
# ratio tables. Emulated timings mean nothing: the benchmark run only shows that it works there.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset linux-arm64

build=build/linux-arm64
out="$build/bench-smoke.json"
qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib \
  "$build/bench/ratebound_bench" \
  --benchmark_min_time=0.001 --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 scripts/bench-ratios.py "$out" >/dev/null
echo "benchmark smoke run under qemu: $(grep -c '"run_name"' "$out") runs"

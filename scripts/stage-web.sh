#!/usr/bin/env bash
# CI stage: ratebound.wclap (the CLAP module compiled to WebAssembly, the `wasm` preset) and the
# try-it page, against the native build of the default preset:
# - the native kernel differential tests' cases, written by the native kernel_tests in the flush
#   mode, through the module's SIMD128 kernel and its reference loop under Node;
# - both plug-ins through our JS host (web/wclap-host.mjs) against the native ratebound.clap
#   through tests/web/clap_scenarios: outputs per channel with value and modulation events,
#   answers, states (also the native module's saved bytes), texts; the exports and imports; three
#   faulty modules caught;
# - the page in headless Chromium: it plays through an AudioWorklet, its OfflineAudioContext
#   render of the demo square at rate 100 is the native module's, and a screenshot after the
#   render (build/web/web-page.png, kept as an artefact) shows the scope.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

cmake --preset default >/dev/null
cmake --build build/default --target kernel_tests clap_scenarios ratebound_clap
cmake --preset wasm >/dev/null
cmake --build --preset wasm

mkdir -p build/web
rm -f build/web/kernel-cases.bin
RATEBOUND_KERNEL_CASES=build/web/kernel-cases.bin build/default/tests/dsp/kernel_tests \
  --gtest_filter=KernelCases.WrittenForOtherBuilds >/dev/null
test -s build/web/kernel-cases.bin

node --test tests/web/
echo "stage-web: passed in $((SECONDS - start)) s; the page's screenshot: build/web/web-page.png"

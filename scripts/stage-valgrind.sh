#!/usr/bin/env bash
# valgrind memcheck stage: no invalid access, no use of uninitialised memory and no definite or
# indirect leak, in the host code and in the module it loads. Runs over the end-to-end bundle
# tests, the hostile call orders, the fuzz corpora (replayed without libFuzzer) and the render
# tool rendering a short generated signal with automation and a plot, the CLAP host over
# ratebound.clap, the lilv test host over the LV2 bundle and lilv's lv2apply rendering through it.
# Uses the default build, which the default workflow has built before (VALGRIND_BUILD_DIR picks
# another).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VALGRIND_BUILD_DIR:-build/default}
[ -f "$build/CMakeCache.txt" ] || cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target module_bundle_tests reliability_call_order_tests ratebound-render \
  fuzz_replay_value_text fuzz_replay_state fuzz_replay_process fuzz_replay_objects \
  ratebound_lv2 lv2_lilv_host_tests \
  fuzz_replay_clap_process fuzz_replay_clap_objects clap_host_tests

memcheck=(valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --quiet)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {
  printf -- '--- valgrind %s\n' "$*"
  "${memcheck[@]}" "$@" >"$scratch/log" 2>&1 || {
    cat "$scratch/log"
    echo "memcheck failed: $*" >&2
    exit 1
  }
}

run "$build/tests/vst3/module_bundle_tests"
run "$build/tests/vst3/reliability_call_order_tests"
run "$build/tests/clap/clap_host_tests" --gtest_filter=-ClapLifecycle.ManyInstanceLivesKeepTheMemoryFlat
for t in value_text state process objects; do
  run "$build/tests/vst3/fuzz_replay_$t" "fuzz/corpus/$t"
done
for t in clap_process clap_objects; do
  run "$build/tests/clap/fuzz_replay_$t" "fuzz/corpus/$t"
done
run "$build/host/ratebound-render" --signal square --duration 0.05 --rate 500 \
  --automate 0.02:5000 --plot "$scratch/plot.png" "$scratch/out.wav" --quiet
for made in out.wav plot.png; do
  [ -s "$scratch/$made" ] || { echo "the render under valgrind wrote no $made" >&2; exit 1; }
done
# The LV2 module in lilv's hosts: the test host, and lv2apply with lilv's search path holding only
# this bundle.
run "$build/tests/lv2/lv2_lilv_host_tests" --gtest_brief=1
mkdir "$scratch/lv2"
ln -s "$(realpath "$build/ratebound.lv2")" "$scratch/lv2/ratebound.lv2"
LV2_PATH=$scratch/lv2 run lv2apply -i "$scratch/out.wav" -o "$scratch/lv2.wav" -c max_rate 300 \
  https://kelvaris.example/plugins/ratebound
[ -s "$scratch/lv2.wav" ] || { echo "lv2apply under valgrind wrote nothing" >&2; exit 1; }
echo "memcheck clean"

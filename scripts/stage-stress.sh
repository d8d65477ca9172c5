#!/usr/bin/env bash
# Stress stage: 100,000 complete lifetimes of the processor and the controller and 1,000 loads of
# the bundle (dlopen, entry, use, exit, dlclose), with the resident memory before and after
# printed and its growth bounded. The same tests run in the default ctest under the label
# `stress`; this stage runs them alone so that the figures appear in the log. Uses the default
# build (STRESS_BUILD_DIR picks another).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${STRESS_BUILD_DIR:-build/default}
[ -f "$build/CMakeCache.txt" ] || cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target reliability_stress_tests ratebound
"$build/tests/vst3/reliability_stress_tests"

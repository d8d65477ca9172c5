#!/usr/bin/env bash
# CI stage: the LV2 plug-in in each Linux build, as lilv's hosts load it (the tests labelled
# `lv2`): its exports and libraries, lv2_validate, lv2info and lv2ls on the bundle, lv2apply
# renders bit for bit against the reference loop and the VST3 demo, the lilv test host, and in
# the default build the stereo plug-in's deliberate faults caught by it,
#   - in the default build, natively;
#   - in the asan build, with AddressSanitizer and UndefinedBehaviorSanitizer in host and module;
#   - in the linux-arm64 build, the aarch64 bundle under qemu through the lilv host built for arm64.
# After the earlier stages everything is built already; on its own (a fresh clone) it configures
# and builds only what these tests need. On two cores: about 20 s after the earlier stages, about
# a minute from a fresh clone.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in default asan linux-arm64; do
  printf -- '--- %s\n' "$preset"
  [[ -f build/$preset/CMakeCache.txt ]] || cmake --preset "$preset" >/dev/null
  # The VST3 module too: the install test installs the whole plug-in component.
  targets=(ratebound_lv2 ratebound lv2_lilv_host_tests)
  [[ $preset == default ]] && targets+=(lv2_apply_tests ratebound-render)
  cmake --build --preset "$preset" --target "${targets[@]}" >/dev/null
  # Discovery has run at build time; with no test found the label would pass empty.
  log=build/$preset/stage-lv2.log
  ctest --preset "$preset" -L lv2 --no-tests=error --output-on-failure >"$log" 2>&1 || {
    cat "$log"
    exit 1
  }
  grep 'tests passed' "$log"
done

# What a user types: the build tree holds exactly the two LV2 plug-ins, mono and stereo. (An
# absolute folder: lilv 0.24 crashes on a relative one in LV2_PATH.)
listed=$(LV2_PATH=$PWD/build/default lv2ls 2>/dev/null)
[[ $listed == https://kelvaris.example/plugins/ratebound$'\n'https://kelvaris.example/plugins/ratebound-stereo ]] || {
  echo "stage-lv2: LV2_PATH=build/default lv2ls listed [$listed]" >&2
  exit 1
}
echo "LV2_PATH=\$PWD/build/default lv2ls:" $listed

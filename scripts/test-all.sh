#!/usr/bin/env bash
# Runs every test stage, in this order, and stops at the first that fails:
#   1. the default build and its tests (unit, processor, controller, end-to-end from the bundle,
#      export and library checks, Ardour's VST3 scanner, the JUCE host, our CLAP host on
#      ratebound.clap, the render tool, stress);
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the Windows modules (VST3 and CLAP): x86-64 cross-built with MinGW-w64 and tested under
#      wine, ARM64 built with Zig and lld-link and tested through the test PE loader under qemu;
#   3a. the Linux AArch64 module, its tests and a benchmark smoke run, cross-built with GCC and
#       run under qemu;
#   3a'. the LV2 plug-in in the default, asan and AArch64 builds through lilv's hosts
#       (scripts/stage-lv2.sh);
#   3b. the kernel and limiter tests built by clang-14 (natively and for AArch64 under qemu) and
#       at -O0 by GCC and clang;
#   3b'. ratebound.wclap (WebAssembly) and the try-it page: the kernel's cases, both plug-ins,
#        states and texts against the native module under Node, the page in headless Chromium
#        (scripts/stage-web.sh);
#   3c. the universal macOS bundles (.vst3, .clap and the Audio Unit .component), cross-built
#       with Zig and ld64.lld, inspected, and each bundle's slices run by the test Mach-O loader
#       (x86-64 natively, arm64 under qemu) through the end-to-end, CLAP host and AU host tests;
#   3d. the release of every platform (scripts/release.sh), its tests on the stripped
#      modules, both packages installed and purged, the x86-64 modules on Debian 11, and a second
#      build from another folder compared byte for byte;
#   4. valgrind memcheck over the end-to-end tests, hostile call orders, the render tool and the
#      LV2 module in the lilv test host and lv2apply;
#   5. the stress runs with their memory figures;
#   6. a benchmark smoke run (never judged on speed);
#   7. libFuzzer on every host-reachable entry, FUZZ_SECONDS per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n=== %s ===\n' "$1"; }

stage "default build and tests"
cmake --workflow --preset default
# The JUCE host tests are skipped where JUCE is missing; here, where the packages are installed,
# a skip would hide that the foreign host never ran.
if ! ctest --preset default -N -L hosts | grep 'host_juce_process$' >/dev/null; then
  echo "test-all: the JUCE host tests were not built: is juce-modules-source installed?" >&2
  exit 1
fi

stage "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan

stage "Windows module under wine"
scripts/stage-windows.sh

stage "Linux AArch64 module under qemu"
scripts/stage-arm64.sh

stage "lv2"
scripts/stage-lv2.sh

stage "kernel and limiter tests under other compilers and -O0"
scripts/stage-compilers.sh

stage "web: ratebound.wclap under Node and the try-it page in Chromium"
scripts/stage-web.sh

stage "macOS bundle, cross-built, inspected, both slices run"
scripts/stage-macos.sh

stage "release: every platform, stripped, packaged, on Debian 11, reproducible"
scripts/stage-release.sh

stage "valgrind memcheck"
scripts/stage-valgrind.sh

stage "stress"
scripts/stage-stress.sh

stage "benchmark smoke run"
scripts/stage-bench.sh

stage "fuzzing"
scripts/stage-fuzz.sh

stage "all stages passed"

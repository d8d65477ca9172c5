#!/usr/bin/env bash
# CI stage: cross-builds the universal macOS bundles (x86_64 and arm64 slices; ratebound.vst3,
# ratebound.clap and ratebound.component) into build/macos and checks them from their bytes:
# file types, exports, imports, linked libraries, minimum macOS versions, initialiser sections,
# the arm64 signature, Info.plist (the component's AudioComponents entry), PkgInfo and
# moduleinfo.json. Then each
# slice's own code runs the end-to-end tests through the test Mach-O loader (tests/loaders/macho/): the
# x86-64 slice natively from a test host built with clang-14, the arm64 slice from an AArch64
# test host under qemu (label macos-run), ratebound.clap by our CLAP host's tests and
# ratebound.component by our Audio Unit host's tests (tests/au/, labels macos-run and au, with
# the loader's CoreFoundation and AudioToolbox stand-ins), and a check shows that these tests
# fail on a slice with a null factory, a skipped rebase or an import without a stand-in, and the
# Audio Unit's on builds each broken in one way its tests must notice.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-zig.sh
cmake --workflow --preset macos

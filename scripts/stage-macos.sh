#!/usr/bin/env bash
# CI stage: cross-builds the universal macOS bundle (x86_64 and arm64 slices) into build/macos
# and checks it from its bytes: file types, exports, linked libraries, minimum macOS versions,
# initialiser sections, the arm64 signature, Info.plist, PkgInfo and moduleinfo.json. Then each
# slice's own code runs the end-to-end tests through the test Mach-O loader (tests/loaders/macho/): the
# x86-64 slice natively from a test host built with clang-14, the arm64 slice from an AArch64
# test host under qemu (label macos-run), and a check shows that these tests fail on a slice
# with a null factory, a skipped rebase or an import without a stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-zig.sh
cmake --workflow --preset macos

#!/usr/bin/env bash
# CI stage: cross-builds the universal macOS bundle (x86_64 and arm64 slices) into build/macos
# and checks it from its bytes: file types, exports, linked libraries, minimum macOS versions,
# initialiser sections, the arm64 signature, Info.plist, PkgInfo and moduleinfo.json. Nothing here
# loads or runs the module: that needs a Mac.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-zig.sh
cmake --workflow --preset macos

#!/usr/bin/env bash
# CI stage: cross-builds the Windows modules and their tests into build/windows: the x86-64 ones
# with MinGW-w64, the ARM64 ones with Zig's clang and lld-link-14 (into build/windows/arm64, the
# VST3 module joined into the one bundle as Contents/arm64-win); checks the modules' import and
# export tables, and runs the tests under wine in a prefix of the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-zig.sh
cmake --preset windows
cmake --build --preset windows

export WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# The persistent server comes first, so that wine's background processes (the server, services,
# explorer) belong to it and not to a test: ctest would otherwise wait for them to exit.
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot -i >/dev/null 2>&1

ctest --preset windows

#!/usr/bin/env bash
# CI stage: cross-builds the Windows module and its tests with MinGW-w64 into build/windows, checks
# the module's import and export tables, and runs the tests under wine in a prefix of the build tree;
# then builds the ARM64 modules and runs their tests through the test PE loader under qemu.
set -euo pipefail
cd "$(dirname "$0")/.."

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

# The Windows ARM64 modules (the windows-arm64 preset) and their own code run through the test
# PE loader (tests/loaders/pe/): its test host is built for AArch64 Linux and runs under qemu.
cmake --preset windows-arm64
cmake --build --preset windows-arm64
cmake --preset windows-arm64-run
cmake --build --preset windows-arm64-run
ctest --preset windows-arm64-run

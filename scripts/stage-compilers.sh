#!/usr/bin/env bash
# CI stage: the limiter's kernel and unit tests (the fast kernel against the serial reference loop,
# bit for bit) built by the other compilers and optimisation levels that build what ships or what
# developers run: clang-14 natively (the compiler family of the macOS slices), clang-14 for AArch64
# under qemu, and -O0 with GCC and clang (Debug builds). Only those two test executables are built
# in each tree, so the stage stays short. The default and linux-arm64 stages cover GCC at -O2.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in clang clang-O0 debug-O0 linux-arm64-clang; do
  printf -- '--- %s\n' "$preset"
  cmake --workflow --preset "$preset"
done

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. Run as root. The
# WebAssembly module (the `wasm` preset) needs clang-14 and lld-14 with wasi-libc and the wasm32
# libc++ headers and builtins; its tests need Node.js, Chromium and wabt (scripts/stage-web.sh).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# The AArch64 cross build takes its benchmark library and the LV2 test host's lilv from Debian's
# arm64 packages; the arm64 release package reads its dependency from libc6:arm64's symbols file
# (dpkg-shlibdeps). lilv's tools (lilv-utils) stay native: their arm64 package would replace them.
dpkg --add-architecture arm64
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build git ca-certificates python3 binutils file \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  libsndfile1-dev libcli11-dev libcairo2-dev nlohmann-json3-dev \
  g++-mingw-w64-x86-64-posix wine wine64 \
  g++-aarch64-linux-gnu qemu-user libbenchmark-dev:arm64 libc6:arm64 \
  ardour juce-modules-source \
  lv2-dev lilv-utils sordi liblilv-dev liblilv-dev:arm64 \
  clang-14 libfuzzer-14-dev libclang-rt-14-dev \
  valgrind \
  lld-14 llvm-14 \
  debootstrap lintian zip unzip \
  nodejs chromium wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 \
  libclang-rt-14-dev-wasm32 wabt >/dev/null
# npm comes with Node.js where that is installed from its own repository; Debian's npm otherwise.
command -v npm >/dev/null || apt-get install -y -qq --no-install-recommends npm >/dev/null
# The Zig toolchain of the macOS cross build, into build/toolchains of this checkout.
"$(dirname "$0")/install-zig.sh"

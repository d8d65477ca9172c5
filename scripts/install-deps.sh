#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build git ca-certificates python3 binutils file \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  libsndfile1-dev libcli11-dev libcairo2-dev nlohmann-json3-dev \
  g++-mingw-w64-x86-64-posix wine wine64 \
  ardour juce-modules-source \
  clang-14 libfuzzer-14-dev libclang-rt-14-dev \
  valgrind >/dev/null

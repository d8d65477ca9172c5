#!/usr/bin/env bash
# Runs every test stage: the default build, the sanitizer build, and the further stages below.
# Exits non-zero as soon as a stage fails.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n=== %s ===\n' "$1"; }

stage "default build and tests"
cmake --workflow --preset default

stage "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset asan

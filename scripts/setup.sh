#!/usr/bin/env bash
# Fresh Debian machine, as root: install the dependencies, build everything, render the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
scripts/demo.sh

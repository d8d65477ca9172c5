#!/usr/bin/env bash
# Builds ratebound.wclap and the try-it page (the `wasm` preset) and serves the page on
# 127.0.0.1, printing its address; open it in a browser and press Play. Ctrl-C stops.
#
#   scripts/serve-web.sh [PORT]      (default 8036)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target ratebound_site >/dev/null
exec node scripts/serve-web.mjs build/wasm/site "${1:-8036}"

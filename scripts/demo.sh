#!/usr/bin/env bash
# Renders the demo through the built plug-in: one second of a 20 Hz square wave (amplitude 0.5,
# 48 kHz) limited to 100 units per second, written to demo/out.wav, and one full period (50 ms)
# drawn into demo/plot.png. The square becomes a trapezoid whose ramps move by 100 / 48000 per sample.
# Run from anywhere after `cmake --build --preset default`; another build folder may be given.
set -euo pipefail
# A build folder given on the command line is taken relative to where the script was called.
build="${1:-}"
if [[ -n $build && $build != /* ]]; then build="$PWD/$build"; fi
cd "$(dirname "$0")/.."
build="${build:-build/default}"
tool="$build/host/ratebound-render"
bundle="$build/ratebound.vst3"
if [[ ! -x "$tool" || ! -d "$bundle" ]]; then
  echo "demo.sh: no build in $build; build it first: cmake --preset default && cmake --build --preset default" >&2
  exit 1
fi

mkdir -p demo
"$tool" --plugin "$bundle" \
  --signal square --frequency 20 --amplitude 0.5 --sample-rate 48000 --duration 1 \
  --rate 100 \
  --plot demo/plot.png --plot-window 0:0.05 \
  demo/out.wav
echo "demo: wrote demo/out.wav and demo/plot.png"

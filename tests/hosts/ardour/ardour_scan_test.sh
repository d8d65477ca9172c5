#!/usr/bin/env bash
# ardour_scan_test.sh BUNDLE WORKDIR
# Ardour's VST3 scanner loads the bundle as Ardour does and writes what it found into a cache
# file. Its exit status says nothing (it is 0 for a module that fails to load as well), so the
# test reads its output and the cache file. Exits 77 (skipped) where Ardour is not installed.
set -euo pipefail
bundle=$1
work=$2

scanner=
for candidate in /usr/lib/ardour*/ardour-vst3-scanner; do
  [[ -x $candidate ]] && scanner=$candidate
done
if [[ -z $scanner ]]; then
  echo "ardour-vst3-scanner not installed: skipped"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/cache"
status=0
output=$(XDG_CACHE_HOME="$work/cache" LD_LIBRARY_PATH="$(dirname "$scanner")" \
  timeout 60 "$scanner" -f "$bundle" 2>&1) || status=$?
printf '%s\n' "$output"
fail() { echo "FAIL: $*"; exit 1; }
[[ $status -eq 0 ]] || fail "scanner exited with $status"
grep -qF 'Found Plugin: Quillstone slew-rate limiter example' <<<"$output" ||
  fail "the scanner did not report the plug-in"

mapfile -t caches < <(find "$work/cache" -name '*.v3i' -type f)
[[ ${#caches[@]} -eq 1 ]] || fail "expected one cache file, found ${#caches[@]}"
cache=${caches[0]}
cat "$cache"
info=$(grep -F '<VST3Info ' "$cache") || fail "no class in $cache"
[[ $(grep -c '<VST3Info ' "$cache") -eq 1 ]] || fail "more than one class in $cache"
for attribute in 'uid="4A6D5E64248C445B985E807E03356D44"' \
    'name="Quillstone slew-rate limiter example"' 'vendor="Kelvaris"' \
    'n_inputs="1"' 'n_outputs="1"' 'n_aux_inputs="0"' 'n_aux_outputs="0"'; do
  grep -qF "$attribute" <<<"$info" || fail "cache lacks $attribute"
done
echo "PASS: $scanner found one mono-in, mono-out plug-in"

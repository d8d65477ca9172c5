#!/usr/bin/env bash
# Fuzzing stage. Builds the libFuzzer targets with clang-14 and the address and undefined-behaviour
# sanitizers (preset `fuzz`), replays every committed corpus in fuzz/corpus/ once as a regression
# run, then fuzzes each target for FUZZ_SECONDS (default 60), FUZZ_JOBS targets at a time
# (default 2). Any crash, sanitizer report, broken check, leak or timeout fails the stage; the
# input that shows it is kept in <build>/findings/<target>/ and printed as hex.
#
#   FUZZ_SECONDS=0 scripts/stage-fuzz.sh      # build and replay only
#   FUZZ_BUILD_DIR=build/my-fuzz scripts/stage-fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-2}
build=${FUZZ_BUILD_DIR:-build/fuzz}
targets=(value_text state process objects clap_process clap_objects lv2)

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for t in "${targets[@]}"; do
  printf -- '--- replaying fuzz/corpus/%s\n' "$t"
  mkdir -p "$build/replay-findings"
  if ! "$build/fuzz/fuzz_$t" -runs=0 -artifact_prefix="$build/replay-findings/" "fuzz/corpus/$t" \
      >"$build/replay-$t.log" 2>&1; then
    tail -n 40 "$build/replay-$t.log"
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "a committed corpus input fails: see above" >&2
  exit 1
fi
[ "$seconds" -gt 0 ] || exit 0

# Each target grows its own working corpus from the committed one; only the committed one is
# kept in git. -timeout catches inputs that hang, -rss_limit_mb runaway memory.
fuzz_one() {
  local t=$1
  local work="$build/corpus/$t" findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$work" "fuzz/corpus/$t" >"$build/fuzz-$t.log" 2>&1; then
    printf -- '--- fuzz_%s: %s\n' "$t" "$(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/fuzz-$t.log" || echo done)"
  else
    printf -- '--- fuzz_%s FAILED\n' "$t"
    tail -n 60 "$build/fuzz-$t.log"
    for f in "$findings"/*; do
      [ -f "$f" ] || continue
      printf 'finding %s:\n' "$f"
      od -An -tx1 -v "$f" | head -n 20
    done
    return 1
  fi
}
export -f fuzz_one
export build seconds

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ {} || {
  echo "fuzzing found a problem; add the finding to fuzz/corpus/<target>/ once it is fixed" >&2
  exit 1
}

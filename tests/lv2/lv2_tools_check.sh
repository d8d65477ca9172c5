#!/usr/bin/env bash
# The LV2 bundle as lilv's own tools read it, not as our code does.
#   tests/lv2/lv2_tools_check.sh validate BUNDLE   lv2_validate on its .ttl files: no error, no warning
#   tests/lv2/lv2_tools_check.sh info BUNDLE       lv2info reports the names, ports, range, default
#   tests/lv2/lv2_tools_check.sh list FOLDER       LV2_PATH=FOLDER lv2ls lists exactly the plug-in
# (lilv 0.24 crashes on a relative folder in LV2_PATH, whatever it holds: give absolute ones)
set -euo pipefail

mode=$1 path=$2
uri=https://kelvaris.example/plugins/ratebound
fail() { echo "lv2_tools_check $mode: $*" >&2; exit 1; }

case $mode in
  validate)
    # sord_validate checks against every schema installed; it names each fault "error:" or
    # "warning:" and counts the errors. Lines about the schemas themselves are not ours.
    report=$(lv2_validate "$path/manifest.ttl" "$path/ratebound.ttl" 2>&1) ||
      fail "lv2_validate failed:"$'\n'"$report"
    echo "$report"
    if grep -qiE '^(error|warning)' <<<"$report"; then fail "lv2_validate reported faults"; fi
    grep -q '^Found 0 errors ' <<<"$report" || fail "lv2_validate counted errors"
    ;;
  info)
    # Only this bundle and the LV2 core on lilv's path, so that lv2info knows the plug-in classes.
    searched=$(mktemp -d)
    trap 'rm -rf "$searched"' EXIT
    ln -s "$(realpath "$path")" "$searched/ratebound.lv2"
    report=$(LV2_PATH=$searched:/usr/lib/lv2 lv2info "$uri" 2>/dev/null) || fail "lv2info failed"
    echo "$report"
    expect() { grep -qxF -- "$1" <<<"$report" || fail "no line '$1'"; }
    expect $'\tName:              Quillstone slew-rate limiter example'
    expect $'\tClass:             Filter Plugin'
    expect $'\tAuthor:            Kelvaris'
    expect $'\tHas latency:       no'
    expect $'\tOptional Features: http://lv2plug.in/ns/lv2core#hardRTCapable'
    if grep -q 'Required Features' <<<"$report"; then fail "the plug-in requires a feature"; fi
    if grep -q 'inPlaceBroken' <<<"$report"; then fail "the plug-in declares in-place buffers broken"; fi
    # The ports, each block as lilv reads it; lilv lists a port's classes in no fixed order.
    port() {  # port INDEX CLASSES LINE...
      local index=$1 classes=$2
      shift 2
      local block
      block=$(sed -n "/^"$'\t'"Port $index:\$/,/^\$/p" <<<"$report")
      [[ -n $block ]] || fail "no port $index"
      local got_classes got_lines
      got_classes=$(grep -oE 'lv2core#[A-Za-z]+Port$' <<<"$block" | sed 's/^lv2core#//' | sort | xargs)
      [[ $got_classes == "$classes" ]] || fail "port $index is [$got_classes], expected [$classes]"
      got_lines=$(grep -vE 'lv2core#[A-Za-z]+Port$|^$|Port [0-9]+:$' <<<"$block")
      diff <(printf '%s\n' "$@") <(printf '%s\n' "$got_lines") >&2 ||
        fail "port $index differs (above: expected, then lv2info's)"
    }
    port 0 "AudioPort InputPort" $'\t\tSymbol:      in' $'\t\tName:        Input'
    port 1 "AudioPort OutputPort" $'\t\tSymbol:      out' $'\t\tName:        Output'
    port 2 "ControlPort InputPort" \
      $'\t\tSymbol:      max_rate' \
      $'\t\tName:        Max rate' \
      $'\t\tMinimum:     1.000000' \
      $'\t\tMaximum:     10000.000000' \
      $'\t\tDefault:     10000.000000' \
      $'\t\tProperties:  http://lv2plug.in/ns/ext/port-props#logarithmic'
    if grep -q $'^\tPort 3:' <<<"$report"; then fail "more than three ports"; fi
    ;;
  list)
    listed=$(LV2_PATH=$path lv2ls 2>/dev/null)
    [[ $listed == "$uri" ]] || fail "LV2_PATH=$path lv2ls listed [$listed], expected exactly [$uri]"
    echo "LV2_PATH=$path lv2ls: $listed"
    ;;
  *)
    fail "unknown mode"
    ;;
esac

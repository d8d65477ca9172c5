#!/usr/bin/env bash
# The LV2 bundle as lilv's own tools read it, not as our code does.
#   tests/lv2/lv2_tools_check.sh validate BUNDLE   lv2_validate on its .ttl files: no error, no warning
#   tests/lv2/lv2_tools_check.sh info BUNDLE       lv2info reports the names, ports, range, default
#                                                  of the mono plug-in and of the stereo one
#   tests/lv2/lv2_tools_check.sh list FOLDER       LV2_PATH=FOLDER lv2ls lists exactly the two plug-ins
# (lilv 0.24 crashes on a relative folder in LV2_PATH, whatever it holds: give absolute ones)
set -euo pipefail

mode=$1 path=$2
uri=https://kelvaris.example/plugins/ratebound
stereo_uri=https://kelvaris.example/plugins/ratebound-stereo
fail() { echo "lv2_tools_check $mode: $*" >&2; exit 1; }

case $mode in
  validate)
    # sord_validate checks against every schema installed; it names each fault "error:" or
    # "warning:" and counts the errors. Lines about the schemas themselves are not ours.
    report=$(lv2_validate "$path/manifest.ttl" "$path/ratebound.ttl" "$path/ratebound-stereo.ttl" 2>&1) ||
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
    # What both plug-ins say alike.
    describe() {  # describe URI NAME
      report=$(LV2_PATH=$searched:/usr/lib/lv2 lv2info "$1" 2>/dev/null) || fail "lv2info $1 failed"
      echo "$report"
      expect $'\tName:              '"$2"
      expect $'\tClass:             Filter Plugin'
      expect $'\tAuthor:            Kelvaris'
      expect $'\tHas latency:       no'
      expect $'\tOptional Features: http://lv2plug.in/ns/lv2core#hardRTCapable'
      if grep -q 'Required Features' <<<"$report"; then fail "$1 requires a feature"; fi
      if grep -q 'inPlaceBroken' <<<"$report"; then fail "$1 declares in-place buffers broken"; fi
    }
    expect() { grep -qxF -- "$1" <<<"$report" || fail "no line '$1'"; }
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
    max_rate() {  # max_rate INDEX: the one control, the same in both plug-ins
      port "$1" "ControlPort InputPort" \
        $'\t\tSymbol:      max_rate' \
        $'\t\tName:        Max rate' \
        $'\t\tMinimum:     1.000000' \
        $'\t\tMaximum:     10000.000000' \
        $'\t\tDefault:     10000.000000' \
        $'\t\tProperties:  http://lv2plug.in/ns/ext/port-props#logarithmic'
    }
    describe "$uri" "Quillstone slew-rate limiter example"
    port 0 "AudioPort InputPort" $'\t\tSymbol:      in' $'\t\tName:        Input'
    port 1 "AudioPort OutputPort" $'\t\tSymbol:      out' $'\t\tName:        Output'
    max_rate 2
    if grep -q $'^\tPort 3:' <<<"$report"; then fail "more than three ports"; fi

    # The stereo plug-in: a stereo input group of in_l and in_r, a stereo output group of out_l
    # and out_r, then the control.
    describe "$stereo_uri" "Quillstone slew-rate limiter example (stereo)"
    stereo_port() {  # stereo_port INDEX CLASSES SYMBOL NAME GROUP CHANNEL
      port "$1" "$2" $'\t\tSymbol:      '"$3" $'\t\tName:        '"$4" \
        $'\t\tGroup:       '"$stereo_uri#$5" \
        $'\t\tDesignation: http://lv2plug.in/ns/ext/port-groups#'"$6"
    }
    stereo_port 0 "AudioPort InputPort" in_l "Left input" in left
    stereo_port 1 "AudioPort InputPort" in_r "Right input" in right
    stereo_port 2 "AudioPort OutputPort" out_l "Left output" out left
    stereo_port 3 "AudioPort OutputPort" out_r "Right output" out right
    max_rate 4
    if grep -q $'^\tPort 5:' <<<"$report"; then fail "more than five ports"; fi
    # The groups themselves, as lilv reads them from the description.
    for group in in out; do
      [[ $group == in ]] && kind=InputGroup || kind=OutputGroup
      classes=$(sordi "$path/ratebound-stereo.ttl" 2>/dev/null |
        grep -F "<$stereo_uri#$group> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type>" |
        grep -oE 'port-groups#[A-Za-z]+' | sed 's/^port-groups#//' | sort | xargs)
      [[ $classes == "$kind StereoGroup" ]] || fail "group $group is [$classes]"
    done
    main=$(sordi "$path/ratebound-stereo.ttl" 2>/dev/null | grep -oE 'port-groups#main(In|Out)put> <[^>]*>' | sort | xargs)
    [[ $main == "port-groups#mainInput> <$stereo_uri#in> port-groups#mainOutput> <$stereo_uri#out>" ]] ||
      fail "main groups [$main]"
    ;;
  list)
    listed=$(LV2_PATH=$path lv2ls 2>/dev/null)
    expected=$uri$'\n'$stereo_uri
    [[ $listed == "$expected" ]] ||
      fail "LV2_PATH=$path lv2ls listed [$listed], expected exactly [$expected]"
    echo "LV2_PATH=$path lv2ls: $listed"
    ;;
  *)
    fail "unknown mode"
    ;;
esac

#!/usr/bin/env bash
# CI stage: the Linux x86-64 modules on an old system. Builds three small C hosts inside a Debian
# 11 root (glibc 2.31, made once with debootstrap and kept in build/debian11-root) with that
# root's own compiler, and runs the load-and-process checks of the VST3 bundle, of
# ratebound.clap and of the LV2 bundle there.
#   scripts/stage-old-glibc.sh [BUNDLE [CLAP [LV2]]]   (default: the modules of build/default,
#                                                       installed stripped into a scratch
#                                                       prefix; CLAP and LV2 default to the
#                                                       files beside BUNDLE; needs root)
set -euo pipefail
cd "$(dirname "$0")/.."

root=build/debian11-root
work=/tmp/ratebound-old-glibc   # inside the root

if [[ $(id -u) -ne 0 ]]; then
  echo "stage-old-glibc: debootstrap and chroot need root" >&2
  exit 1
fi

if [[ $# -ge 1 ]]; then
  bundle=$1
  clap=${2:-$(dirname "$bundle")/ratebound.clap}
  lv2=${3:-$(dirname "$bundle")/ratebound.lv2}
else
  cmake --build build/default --target ratebound ratebound_clap ratebound_moduleinfo_json \
    ratebound_lv2 ratebound_lv2_ttl_files
  prefix=build/default/old-glibc-install
  rm -rf "$prefix"
  cmake --install build/default --component plugin --prefix "$prefix" >/dev/null
  bundle=$prefix/lib/vst3/ratebound.vst3
  clap=$prefix/lib/clap/ratebound.clap
  lv2=$prefix/lib/lv2/ratebound.lv2
fi
[[ -d $bundle ]] || { echo "stage-old-glibc: no bundle at $bundle" >&2; exit 1; }
[[ -f $clap ]] || { echo "stage-old-glibc: no ratebound.clap at $clap" >&2; exit 1; }
[[ -f $lv2/ratebound.so ]] || { echo "stage-old-glibc: no ratebound.lv2 at $lv2" >&2; exit 1; }

# The root is made once and reused; a half-made one (no marker) is made again. About a minute
# and 100 MB from deb.debian.org.
if [[ ! -e $root/.ratebound-complete ]]; then
  rm -rf "$root"
  echo "making a Debian 11 root in $root"
  timeout 600 debootstrap --variant=minbase --include=gcc,libc6-dev bullseye "$root" \
    http://deb.debian.org/debian >"$root.log" 2>&1 || { tail -20 "$root.log" >&2; exit 1; }
  touch "$root/.ratebound-complete"
fi

rm -rf "${root:?}$work"
mkdir -p "$root$work"
cp -a "$bundle" "$root$work/ratebound.vst3"
cp tests/old_glibc/checks.h tests/old_glibc/load_and_process.c tests/old_glibc/clap_load_and_process.c \
  tests/old_glibc/lv2_load_and_process.c "$root$work/"
cp "$clap" "$root$work/ratebound.clap"
cp -a "$lv2" "$root$work/ratebound.lv2"

chroot "$root" /usr/bin/ldd --version | sed -n 1p
chroot "$root" /usr/bin/gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -ffp-contract=off \
  -o "$work/load_and_process" "$work/load_and_process.c" -ldl -lm
chroot "$root" "$work/load_and_process" "$work/ratebound.vst3"
chroot "$root" /usr/bin/gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -ffp-contract=off \
  -o "$work/clap_load_and_process" "$work/clap_load_and_process.c" -ldl -lm
chroot "$root" "$work/clap_load_and_process" "$work/ratebound.clap"
chroot "$root" /usr/bin/gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -ffp-contract=off \
  -o "$work/lv2_load_and_process" "$work/lv2_load_and_process.c" -ldl -lm
chroot "$root" "$work/lv2_load_and_process" "$work/ratebound.lv2"
rm -rf "${root:?}$work"

#!/usr/bin/env bash
# CI stage: the release as a user gets it.
#   1. scripts/release.sh: every platform into dist/, the end-to-end tests on the stripped
#      modules, lintian on the package;
#   2. the Debian package installed into an empty dpkg root, ratebound-render --info finding the
#      bundle there on its own, and purged again without a file left behind;
#   3. the x86-64 module from the archive, loaded and run in a Debian 11 root
#      (scripts/stage-old-glibc.sh);
#   4. reproducibility: a second clone in another folder builds the Linux files again
#      (--linux-only --no-check), and every one must be byte-identical.
# Needs root (dpkg, debootstrap, chroot).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

step() { printf '\n=== stage-release: %s (at %s s) ===\n' "$1" "$SECONDS"; }

# Budgets: each release run takes two to three minutes on two cores, mostly ratebound-render.
step "release"
timeout 900 scripts/release.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/linux-x86_64/CMakeCache.txt)

step "Debian package: install, --info, purge"
root=build/release/dpkg-root
rm -rf "$root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
deb=dist/ratebound_${version}_amd64.deb
# The libraries it depends on are this machine's, so only the new root lacks them.
apt-get install --simulate --no-install-recommends "./$deb" >/dev/null
dpkg --root="$root" --force-depends -i "$deb" >"$root.log" 2>&1 || { cat "$root.log" >&2; exit 1; }
info=$("$root/usr/bin/ratebound-render" --info)
grep -qF "$src/$root/usr/lib/vst3/ratebound.vst3" <<<"$info" || {
  echo "ratebound-render --info did not find the installed bundle:" >&2
  echo "$info" >&2
  exit 1
}
echo "ratebound-render --info found $root/usr/lib/vst3/ratebound.vst3"
dpkg --root="$root" --force-depends --purge ratebound >/dev/null
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/lib" \
  -not -path "$root/var/lib/dpkg" -not -path "$root/var/lib/dpkg/*")
left+=$(find "$root/var/lib/dpkg/info" -name 'ratebound*')
if [[ -n $left ]]; then
  echo "purging the package left files behind:" >&2
  echo "$left" >&2
  exit 1
fi
if dpkg --root="$root" -s ratebound >/dev/null 2>&1; then
  echo "dpkg still knows the purged package" >&2
  exit 1
fi
echo "purged: no file left"

step "the x86-64 module from the archive on Debian 11"
unpacked=build/release/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
tar -xzf "dist/ratebound-$version-linux-x86_64.tar.gz" -C "$unpacked"
scripts/stage-old-glibc.sh "$unpacked/ratebound-$version-linux-x86_64/ratebound.vst3"

step "reproducibility: the Linux files again, from a clone in another folder"
again=build/release-again/ratebound
rm -rf build/release-again
git clone -q --no-hardlinks "$src" "$again"
git -C "$again" checkout -q "$(git rev-parse HEAD)"
timeout 900 "$again/scripts/release.sh" --linux-only --no-check >build/release-again/release.log 2>&1 || {
  tail -30 build/release-again/release.log >&2
  exit 1
}
# The second run's debug archive holds the Linux part only: that part is compared by member.
same_members() {  # same_members ARCHIVE-A ARCHIVE-B: every member of B is in A, byte-identical
  local a b
  a=$(mktemp -d) b=$(mktemp -d)
  tar -xzf "$1" -C "$a" && tar -xzf "$2" -C "$b"
  (cd "$b" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$b.sums"
  (cd "$a" && sha256sum --quiet -c "$b.sums")
  local status=$?
  rm -rf "$a" "$b" "$b.sums"
  return $status
}
differ=0
while read -r sum file; do
  if grep -qxF "$sum  $file" dist/SHA256SUMS; then continue; fi
  if [[ $file == *-debug-symbols.tar.gz ]] && same_members "dist/$file" "$again/dist/$file"; then
    continue
  fi
  echo "differs between the two builds: $file" >&2
  differ=1
done <"$again/dist/SHA256SUMS"
[[ $differ -eq 0 ]] || exit 1
echo "byte-identical: $(awk '{print $2}' "$again/dist/SHA256SUMS" | tr '\n' ' ')"

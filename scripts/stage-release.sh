#!/usr/bin/env bash
# CI stage: the release as a user gets it.
#   1. scripts/release.sh: every platform into dist/, the end-to-end tests on the stripped
#      modules, lintian on the packages;
#   2. each Debian package installed into an empty dpkg root (amd64: ratebound-render --info
#      finding the bundle there on its own; both: the two VST3 bundles in /usr/lib/vst3, the
#      LV2 bundle in /usr/lib/lv2 and
#      ratebound.clap in /usr/lib/clap), and purged again without a file left behind;
#   3. the x86-64 modules (VST3 and CLAP) from the archive, loaded and run in a Debian 11 root
#      (scripts/stage-old-glibc.sh);
#   4. reproducibility: a second clone in another folder builds every file again (--no-check),
#      and SHA256SUMS must be the same.
# Needs root (dpkg, debootstrap, chroot). The tests on the stripped modules reuse the test builds
# of the earlier stages (build/default, build/windows, build/linux-arm64); what is built twice
# is only the release's own trees, which are fresh on every run. Measured on two cores: about
# three minutes, making the Debian 11 root included.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

step() { printf '\n=== stage-release: %s (at %s s) ===\n' "$1" "$SECONDS"; }

# Budgets: on two cores the release took 75 s with its checks, 165 s when it had to make the
# test builds too (mostly ratebound-render and GoogleTest); the second build without checks 50 s.
step "release"
timeout 900 scripts/release.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/linux-x86_64/CMakeCache.txt)

# Each package into an empty dpkg root of its own, and purged again. The arm64 one is only
# unpacked here (its module cannot run on this machine), so dpkg is told to take the architecture.
installed_then_purged() {  # installed_then_purged ARCH ROOT PLATFORM-FOLDER
  local deb=dist/ratebound_${version}_$1.deb root=$2
  rm -rf "$root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends --force-architecture -i "$deb" >"$root.log" 2>&1 || {
    cat "$root.log" >&2
    exit 1
  }
  local file
  for file in ratebound.vst3/Contents/$3/ratebound.so ratebound.vst3/Contents/Resources/moduleinfo.json \
      ratebound-stereo.vst3/Contents/$3/ratebound-stereo.so \
      ratebound-stereo.vst3/Contents/Resources/moduleinfo.json; do
    [[ -f $root/usr/lib/vst3/$file ]] || {
      echo "$deb did not install $file into /usr/lib/vst3" >&2
      exit 1
    }
  done
  for file in manifest.ttl ratebound.ttl ratebound-stereo.ttl ratebound.so; do
    [[ -f $root/usr/lib/lv2/ratebound.lv2/$file ]] || {
      echo "$deb did not install $file into /usr/lib/lv2/ratebound.lv2" >&2
      exit 1
    }
  done
  [[ -f $root/usr/lib/clap/ratebound.clap ]] || {
    echo "$deb did not install ratebound.clap into /usr/lib/clap" >&2
    exit 1
  }
  if [[ $1 == amd64 ]]; then
    local info
    info=$("$root/usr/bin/ratebound-render" --info)
    grep -qF "$src/$root/usr/lib/vst3/ratebound.vst3" <<<"$info" || {
      echo "ratebound-render --info did not find the installed bundle:" >&2
      echo "$info" >&2
      exit 1
    }
    echo "ratebound-render --info found $root/usr/lib/vst3/ratebound.vst3"
    local listed
    listed=$(LV2_PATH=$src/$root/usr/lib/lv2 lv2ls 2>/dev/null)
    [[ $listed == $'https://kelvaris.example/plugins/ratebound\nhttps://kelvaris.example/plugins/ratebound-stereo' ]] || {
      echo "lv2ls did not find the installed LV2 bundle's two plug-ins, but [$listed]" >&2
      exit 1
    }
    echo "lv2ls found $root/usr/lib/lv2/ratebound.lv2"
  fi
  dpkg --root="$root" --force-depends --force-architecture --purge ratebound >/dev/null
  local left
  left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/lib" \
    -not -path "$root/var/lib/dpkg" -not -path "$root/var/lib/dpkg/*")
  left+=$(find "$root/var/lib/dpkg/info" -name 'ratebound*')
  if [[ -n $left ]]; then
    echo "purging $deb left files behind:" >&2
    echo "$left" >&2
    exit 1
  fi
  if dpkg --root="$root" -s ratebound >/dev/null 2>&1; then
    echo "dpkg still knows the purged package" >&2
    exit 1
  fi
  echo "$deb: installed, purged, no file left"
}

step "Debian packages: install, --info, purge"
# The libraries the amd64 package depends on are this machine's, so only the new root lacks them.
apt-get install --simulate --no-install-recommends "./dist/ratebound_${version}_amd64.deb" \
  >/dev/null
installed_then_purged amd64 build/release/dpkg-root-amd64 x86_64-linux
installed_then_purged arm64 build/release/dpkg-root-arm64 aarch64-linux

step "the x86-64 modules from the archive on Debian 11"
unpacked=build/release/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
tar -xzf "dist/ratebound-$version-linux-x86_64.tar.gz" -C "$unpacked"
scripts/stage-old-glibc.sh "$unpacked/ratebound-$version-linux-x86_64/ratebound.vst3"

step "reproducibility: every file again, from a clone in another folder"
again=build/release-again/ratebound
rm -rf build/release-again
git clone -q --no-hardlinks "$src" "$again"
git -C "$again" checkout -q "$(git rev-parse HEAD)"
# The Zig toolchain as installed here, so that the clone needs no download; its folder is mapped
# out of the objects like the checkout's.
mkdir -p "$again/build"
cp -a build/toolchains "$again/build/toolchains"
timeout 600 "$again/scripts/release.sh" --no-check >build/release-again/release.log 2>&1 || {
  tail -30 build/release-again/release.log >&2
  exit 1
}
if ! diff -u dist/SHA256SUMS "$again/dist/SHA256SUMS" >&2; then
  echo "the two builds differ (above: this checkout's checksums, then the clone's)" >&2
  exit 1
fi
echo "byte-identical: $(awk '{print $2}' dist/SHA256SUMS | tr '\n' ' ')"

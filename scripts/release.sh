#!/usr/bin/env bash
# Builds the release from this checkout into dist/:
#   ratebound-<version>-linux-x86_64.tar.gz, ratebound-<version>-linux-aarch64.tar.gz,
#   ratebound-<version>-windows-x86_64.zip, ratebound-<version>-windows-arm64.zip,
#   ratebound-<version>-macos-universal.zip
#                             ratebound.vst3, ratebound-stereo.vst3 and ratebound.clap (on
#                             Linux the LV2 bundle ratebound.lv2 too, on macOS the Audio Unit
#                             ratebound.component), LICENSE and an install note for each
#                             platform; both Windows archives hold the same two .vst3 bundles,
#                             each with the x86-64 and the ARM64 module, and the ratebound.clap
#                             of their own architecture
#   ratebound-<version>.wclap.tar.gz
#                             the folder ratebound.wclap as WCLAP hosts fetch it: module.wasm
#                             (the CLAP module compiled to WebAssembly) and LICENSE
#   ratebound-<version>-web.zip
#                             the try-it page with the module: static files, relative paths
#   ratebound-<version>-debug-symbols.tar.gz
#                             the debug information split off every shipped binary: .debug
#                             files for Linux and Windows, a universal dSYM for macOS, the
#                             unstripped module.wasm
#   ratebound_<version>_amd64.deb
#                             /usr/lib/vst3/ratebound.vst3 and ratebound-stereo.vst3,
#                             /usr/lib/lv2/ratebound.lv2,
#                             /usr/lib/clap/ratebound.clap, /usr/bin/ratebound-render, man page
#   ratebound_<version>_arm64.deb
#                             the aarch64 modules in /usr/lib/vst3, /usr/lib/lv2 and /usr/lib/clap (ratebound-render needs libraries
#                             that are not cross-built here, so it is in the amd64 package only)
#   SHA256SUMS
# Every binary shipped is stripped; the end-to-end tests then run on exactly those files (under
# wine for Windows x86-64, through the test PE loader under qemu for Windows ARM64, under qemu for
# aarch64; the macOS bundle inspected from its bytes and both of
# its slices run through the test Mach-O loader, arm64 under qemu), and lintian checks the
# packages. The version is the project's, from CMakeLists.txt. Two runs from
# the same commit give the same bytes wherever the checkout lies: paths are mapped, times come
# from the last commit, archives are sorted with fixed owners.
#
#   scripts/release.sh [--linux-only] [--no-check] [--allow-dirty]
#     --linux-only   only the Linux files, x86-64 and aarch64 (what CI builds twice to compare)
#     --no-check     skip the tests on the stripped files and lintian
#     --allow-dirty  build even with uncommitted changes (the result is not the commit's)
# The tests on the stripped files reuse the test builds of build/default, build/windows,
# build/linux-arm64 and build/macos, which they bring up to date. RELEASE_JOBS sets the parallel jobs (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

linux_only=0 check=1 allow_dirty=0
for arg in "$@"; do
  case $arg in
    --linux-only) linux_only=1 ;;
    --no-check) check=0 ;;
    --allow-dirty) allow_dirty=1 ;;
    *) echo "usage: scripts/release.sh [--linux-only] [--no-check] [--allow-dirty]" >&2; exit 1 ;;
  esac
done

if [[ -n $(git status --porcelain --untracked-files=normal) ]]; then
  if [[ $allow_dirty -eq 0 ]]; then
    echo "release: the checkout has uncommitted changes (--allow-dirty to build anyway)" >&2
    exit 1
  fi
  echo "release: building with uncommitted changes" >&2
fi

export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export TZ=UTC LC_ALL=C
umask 022

build=$src/build/release
dist=$src/dist
stage=$build/stage
jobs=${RELEASE_JOBS:-6}
rm -rf "$build" "$dist"
mkdir -p "$build" "$stage" "$dist"

step() { printf '\n=== release: %s (at %s s) ===\n' "$1" "$SECONDS"; }

# --- building ------------------------------------------------------------------------------

# Configures one platform's release tree from a preset: tests off, fixed names for the folders
# compiled in, installed below /usr.
configure() {
  local preset=$1 dir=$2
  shift 2
  cmake --preset "$preset" -B "$dir" -DBUILD_TESTING=OFF \
    -DRATEBOUND_SOURCE_PREFIX="/usr/src/ratebound" -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
}

step "Linux x86-64: VST3 and LV2 modules, moduleinfo.json, ratebound-render"
configure default "$build/linux-x86_64" \
  -DRATEBOUND_RENDER_DEFAULT_BUNDLE=/usr/lib/vst3/ratebound.vst3
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/linux-x86_64/CMakeCache.txt")
[[ -n $version ]] || { echo "release: no project version" >&2; exit 1; }
echo "version $version, source date $(date -u -d "@$SOURCE_DATE_EPOCH" +%F\ %T)"
cmake --build "$build/linux-x86_64" -j "$jobs" \
  --target ratebound ratebound_stereo ratebound_clap ratebound_moduleinfo_json ratebound_lv2 \
  ratebound-render
DESTDIR=$stage/linux-x86_64 cmake --install "$build/linux-x86_64" >/dev/null

step "Linux aarch64: VST3 and LV2 modules, moduleinfo.json (the catalogue tool and the .ttl writer run under qemu)"
configure linux-arm64 "$build/linux-aarch64"
cmake --build "$build/linux-aarch64" -j "$jobs" --target ratebound ratebound_stereo \
  ratebound_clap ratebound_moduleinfo_json ratebound_lv2
DESTDIR=$stage/linux-aarch64 cmake --install "$build/linux-aarch64" --component plugin >/dev/null

if [[ $linux_only -eq 0 ]]; then
  # The x86-64 build makes the ARM64 modules too, in its folder arm64 (Zig's clang, lld-link),
  # and joins the two .vst3 modules into its bundles; moduleinfo.json comes from the catalogue tool
  # under wine. The ARM64 build's own install gives the stripped ARM64 ratebound.clap.
  step "Windows x86-64 and ARM64: modules, moduleinfo.json (the catalogue tool under wine)"
  scripts/install-zig.sh
  configure windows "$build/windows-x86_64"
  cmake --build "$build/windows-x86_64" -j "$jobs" --target ratebound ratebound_stereo \
    ratebound_clap ratebound_moduleinfo_json
  DESTDIR=$stage/windows-x86_64 cmake --install "$build/windows-x86_64" --component plugin \
    >/dev/null
  DESTDIR=$stage/windows-arm64 cmake --install "$build/windows-x86_64/arm64" --component plugin \
    >/dev/null

  # The slices are stripped, and their dSYM made, where they are joined
  # (cmake/MacosUniversal.cmake); the preset's own checks run below on the copy that ships.
  step "macOS universal: both slices, joined"
  cmake --preset macos -B "$build/macos" -DRATEBOUND_MACOS_RUN_TESTS=OFF >/dev/null
  cmake --build "$build/macos" -j "$jobs"
  mkdir -p "$stage/macos"
  cp -a "$build/macos/ratebound.vst3" "$stage/macos/ratebound.vst3"
  cp -a "$build/macos/ratebound-stereo.vst3" "$stage/macos/ratebound-stereo.vst3"
  cp -a "$build/macos/ratebound.clap" "$stage/macos/ratebound.clap"
  cp -a "$build/macos/ratebound.component" "$stage/macos/ratebound.component"
fi

# Built with every platform, --linux-only included, so that the reproducibility check covers it.
# The debug information and names stay in the build tree's copy; the copy that ships has no
# custom section at all (wasm-strip).
step "WebAssembly: ratebound.wclap and the try-it page"
configure wasm "$build/wasm"
cmake --build "$build/wasm" -j "$jobs" --target ratebound_site
mkdir -p "$stage/web"
cp -a "$build/wasm/site" "$stage/web/site"
wasm-strip "$stage/web/site/ratebound.wclap/module.wasm"

# --- checks on the stripped files ----------------------------------------------------------

# Each ratebound-stereo.vst3 lies beside its ratebound.vst3, where the end-to-end tests find it.
stereo_of() { echo "$(dirname "$1")/ratebound-stereo.vst3"; }

linux_bundle=$stage/linux-x86_64/usr/lib/vst3/ratebound.vst3
arm64_bundle=$stage/linux-aarch64/usr/lib/vst3/ratebound.vst3
linux_lv2=$stage/linux-x86_64/usr/lib/lv2/ratebound.lv2
arm64_lv2=$stage/linux-aarch64/usr/lib/lv2/ratebound.lv2
macos_bundle=$stage/macos/ratebound.vst3
windows_bundle="$stage/windows-x86_64/usr/Common Files/VST3/ratebound.vst3"
linux_clap=$stage/linux-x86_64/usr/lib/clap/ratebound.clap
arm64_clap=$stage/linux-aarch64/usr/lib/clap/ratebound.clap
macos_clap=$stage/macos/ratebound.clap
macos_au=$stage/macos/ratebound.component
windows_clap="$stage/windows-x86_64/usr/Common Files/CLAP/ratebound.clap"
windows_arm64_clap="$stage/windows-arm64/usr/Common Files/CLAP/ratebound.clap"

if [[ $check -eq 1 ]]; then
  step "checks: the stripped Linux x86-64 modules"
  for module in "$linux_bundle/Contents/x86_64-linux/ratebound.so" \
      "$(stereo_of "$linux_bundle")/Contents/x86_64-linux/ratebound-stereo.so"; do
    cmake -DMODULE="$module" -DCHECK_NEEDED=ON -P tests/packaging/module_symbols_check.cmake
    cmake -DREADELF=readelf -DMODULE="$module" -DNEWEST=2.17 -P tests/packaging/module_glibc_check.cmake
  done
  # The end-to-end tests of the default build, pointed at the release's bundle.
  cmake --preset default >/dev/null
  cmake -DMODULE="$linux_clap" -DCHECK_NEEDED=ON -DEXPORTS=clap_entry -P tests/packaging/module_symbols_check.cmake
  cmake -DREADELF=readelf -DMODULE="$linux_clap" -DNEWEST=2.17 -P tests/packaging/module_glibc_check.cmake
  cmake --build --preset default -j "$jobs" --target module_bundle_tests clap_host_tests
  RATEBOUND_TEST_BUNDLE=$linux_bundle build/default/tests/vst3/module_bundle_tests --gtest_brief=1
  RATEBOUND_TEST_BUNDLE=$linux_bundle RATEBOUND_TEST_CLAP=$linux_clap \
    build/default/tests/clap/clap_host_tests --gtest_brief=1
  "$stage/linux-x86_64/usr/bin/ratebound-render" --info | grep -F "$linux_bundle" >/dev/null || {
    echo "release: the packaged ratebound-render does not find the bundle beside it" >&2
    exit 1
  }

  step "checks: the stripped ratebound.wclap under Node, against the stripped Linux ratebound.clap"
  cmake --build --preset default -j "$jobs" --target clap_scenarios
  # The probe link that shows the module has no constructors comes from the wasm test build.
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm -j "$jobs" --target ratebound_ctors_probe
  RATEBOUND_WCLAP=$stage/web/site/ratebound.wclap RATEBOUND_TEST_CLAP=$linux_clap \
    node --test tests/web/plugins.test.mjs >/dev/null

  step "checks: the stripped Linux x86-64 LV2 bundle, through lilv"
  module=$linux_lv2/ratebound.so
  cmake -DMODULE="$module" -DCHECK_NEEDED=ON -DEXPORTS=lv2_descriptor \
    -P tests/packaging/module_symbols_check.cmake
  cmake -DREADELF=readelf -DMODULE="$module" -DNEWEST=2.17 -P tests/packaging/module_glibc_check.cmake
  tests/lv2/lv2_tools_check.sh validate "$linux_lv2" >/dev/null
  tests/lv2/lv2_tools_check.sh info "$linux_lv2" >/dev/null
  # Written under qemu for aarch64, natively here: the same description.
  for ttl in manifest.ttl ratebound.ttl ratebound-stereo.ttl; do cmp "$linux_lv2/$ttl" "$arm64_lv2/$ttl"; done
  cmake --build --preset default -j "$jobs" --target lv2_lilv_host_tests lv2_apply_tests
  RATEBOUND_TEST_LV2_BUNDLE=$linux_lv2 build/default/tests/lv2/lv2_lilv_host_tests \
    --gtest_brief=1
  RATEBOUND_TEST_LV2_BUNDLE=$linux_lv2 build/default/tests/lv2/lv2_apply_tests --gtest_brief=1

  step "checks: the stripped Linux aarch64 modules, under qemu"
  for module in "$arm64_bundle/Contents/aarch64-linux/ratebound.so" \
      "$(stereo_of "$arm64_bundle")/Contents/aarch64-linux/ratebound-stereo.so"; do
    cmake -DNM=aarch64-linux-gnu-nm -DREADELF=aarch64-linux-gnu-readelf -DMODULE="$module" \
      -DCHECK_NEEDED=ON -P tests/packaging/module_symbols_check.cmake
    cmake -DREADELF=aarch64-linux-gnu-readelf -DMODULE="$module" -DNEWEST=2.17 \
      -P tests/packaging/module_glibc_check.cmake
  done
  cmake --preset linux-arm64 >/dev/null
  cmake -DNM=aarch64-linux-gnu-nm -DREADELF=aarch64-linux-gnu-readelf -DMODULE="$arm64_clap" \
    -DCHECK_NEEDED=ON -DEXPORTS=clap_entry -P tests/packaging/module_symbols_check.cmake
  cmake -DREADELF=aarch64-linux-gnu-readelf -DMODULE="$arm64_clap" -DNEWEST=2.17 \
    -P tests/packaging/module_glibc_check.cmake
  cmake --build --preset linux-arm64 -j "$jobs" --target module_bundle_tests clap_host_tests
  RATEBOUND_TEST_BUNDLE=$arm64_bundle qemu-aarch64 -L /usr/aarch64-linux-gnu \
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib build/linux-arm64/tests/vst3/module_bundle_tests --gtest_brief=1
  RATEBOUND_TEST_BUNDLE=$arm64_bundle RATEBOUND_TEST_CLAP=$arm64_clap qemu-aarch64 \
    -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib \
    build/linux-arm64/tests/clap/clap_host_tests --gtest_brief=1

  step "checks: the stripped Linux aarch64 LV2 bundle, through lilv under qemu"
  module=$arm64_lv2/ratebound.so
  cmake -DNM=aarch64-linux-gnu-nm -DREADELF=aarch64-linux-gnu-readelf -DMODULE="$module" \
    -DCHECK_NEEDED=ON -DEXPORTS=lv2_descriptor -P tests/packaging/module_symbols_check.cmake
  cmake -DREADELF=aarch64-linux-gnu-readelf -DMODULE="$module" -DNEWEST=2.17 \
    -P tests/packaging/module_glibc_check.cmake
  cmake --build --preset linux-arm64 -j "$jobs" --target lv2_lilv_host_tests
  RATEBOUND_TEST_LV2_BUNDLE=$arm64_lv2 qemu-aarch64 -L /usr/aarch64-linux-gnu \
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib build/linux-arm64/tests/lv2/lv2_lilv_host_tests --gtest_brief=1

  if [[ $linux_only -eq 0 ]]; then
    step "checks: the stripped macOS bundle, from its bytes"
    python3 tests/packaging/macos_bundle_check.py bundle "$macos_bundle" "$version"
    python3 tests/packaging/macos_bundle_check.py slice "$macos_bundle" x86_64 10.13
    python3 tests/packaging/macos_bundle_check.py slice "$macos_bundle" arm64 11.0
    python3 tests/packaging/macos_bundle_check.py dsym "$macos_bundle" \
      "$build/macos/debug-symbols/macos/ratebound.vst3.dSYM"
    macos_stereo=$(stereo_of "$macos_bundle")
    python3 tests/packaging/macos_bundle_check.py bundle "$macos_stereo" "$version"
    python3 tests/packaging/macos_bundle_check.py slice "$macos_stereo" x86_64 10.13
    python3 tests/packaging/macos_bundle_check.py slice "$macos_stereo" arm64 11.0
    python3 tests/packaging/macos_bundle_check.py dsym "$macos_stereo" \
      "$build/macos/debug-symbols/macos/ratebound-stereo.vst3.dSYM"
    python3 tests/packaging/macos_bundle_check.py bundle "$macos_clap" "$version"
    python3 tests/packaging/macos_bundle_check.py slice "$macos_clap" x86_64 10.13 "$version"
    python3 tests/packaging/macos_bundle_check.py slice "$macos_clap" arm64 11.0 "$version"
    python3 tests/packaging/macos_bundle_check.py dsym "$macos_clap" \
      "$build/macos/debug-symbols/macos/ratebound.clap.dSYM"
    python3 tests/packaging/macos_bundle_check.py bundle "$macos_au" "$version"
    python3 tests/packaging/macos_bundle_check.py slice "$macos_au" x86_64 10.13
    python3 tests/packaging/macos_bundle_check.py slice "$macos_au" arm64 11.0
    python3 tests/packaging/macos_bundle_check.py dsym "$macos_au" \
      "$build/macos/debug-symbols/macos/ratebound.component.dSYM"

    step "checks: the stripped macOS bundles' own code, both slices through the Mach-O loader"
    # The test hosts of the macos preset's tree (x86-64 natively, arm64 under qemu), pointed at
    # the release's bundles: the end-to-end tests of the .vst3, our CLAP host's tests of the .clap
    # (beside the .vst3 as its yardstick), our AU host's tests of the .component (beside the .clap,
    # for the state), and the checks that they catch a broken slice.
    cmake --preset macos >/dev/null
    cmake --build --preset macos -j "$jobs"
    RATEBOUND_TEST_BUNDLE=$macos_bundle RATEBOUND_TEST_CLAP=$macos_clap \
      RATEBOUND_TEST_AU=$macos_au ctest --preset macos -L macos-run --output-on-failure

    step "checks: the stripped Windows modules: all six's tables, x86-64 under wine"
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$jobs"
    tables() { cmake -DREADOBJ=llvm-readobj-14 -DMODULE="$1" -DMACHINE="$2" "${@:3}" \
                 -P tests/packaging/windows_module_tables.cmake; }
    windows_stereo=$(stereo_of "$windows_bundle")
    tables "$windows_bundle/Contents/x86_64-win/ratebound.vst3" AMD64
    tables "$windows_stereo/Contents/x86_64-win/ratebound-stereo.vst3" AMD64
    tables "$windows_clap" AMD64 -DEXPORTS=clap_entry
    tables "$windows_bundle/Contents/arm64-win/ratebound.vst3" ARM64
    tables "$windows_stereo/Contents/arm64-win/ratebound-stereo.vst3" ARM64
    tables "$windows_arm64_clap" ARM64 -DEXPORTS=clap_entry
    cmp "$windows_bundle/Contents/Resources/moduleinfo.json" \
      "$linux_bundle/Contents/Resources/moduleinfo.json"
    cmp "$windows_stereo/Contents/Resources/moduleinfo.json" \
      "$(stereo_of "$linux_bundle")/Contents/Resources/moduleinfo.json"
    (
      export WINEPREFIX=$src/build/windows/wineprefix WINEDEBUG=-all
      export RATEBOUND_TEST_BUNDLE=$windows_bundle RATEBOUND_TEST_CLAP=$windows_clap
      mkdir -p "$WINEPREFIX"
      wineserver -p >/dev/null 2>&1
      trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
      wineboot -i >/dev/null 2>&1
      wine build/windows/tests/vst3/windows_bundle_tests.exe --gtest_brief=1
      wine build/windows/tests/vst3/windows_module_tests.exe --gtest_brief=1
      wine build/windows/tests/clap/clap_host_tests.exe --gtest_brief=1
    )

    step "checks: the stripped Windows ARM64 modules' own code, through the test PE loader under qemu"
    # The test host that the windows tree builds (tests/loaders/pe/), pointed at the release's
    # files: the end-to-end tests, our CLAP host's tests, the checks that they catch a broken
    # DLL, and that the stripped files keep their frame records (label windows-arm64-run).
    RATEBOUND_TEST_BUNDLE=$windows_bundle RATEBOUND_TEST_CLAP=$windows_arm64_clap \
      ctest --test-dir build/windows -L windows-arm64-run --output-on-failure
  fi
fi

# --- packing -------------------------------------------------------------------------------

# Same bytes on every run: fixed permissions, every time the last commit's.
normalize() {
  find "$@" -type d -exec chmod 755 {} +
  find "$@" -type f -exec chmod u+rw,go+r,go-w {} +
  find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

targz() {  # targz ARCHIVE FOLDER-IN-$stage/pack
  tar -C "$stage/pack" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$2" | gzip -9n >"$1"
}

zipped() {  # zipped ARCHIVE FOLDER-IN-$stage/pack
  (cd "$stage/pack" && find "$2" | sort | zip -X -q -9 "$1" -@)
}

# The folder a user unpacks: the two VST3 bundles (BUNDLE and the stereo one beside it) and the
# CLAP module (on Linux the LV2 bundle too, on macOS the Audio Unit), the licence and the
# platform's install note.
pack_folder() {  # pack_folder NAME BUNDLE NOTE ARCH CLAP [LV2-BUNDLE] [COMPONENT]
  local folder=$stage/pack/$1
  mkdir -p "$folder"
  cp -a "$2" "$folder/ratebound.vst3"
  cp -a "$(stereo_of "$2")" "$folder/ratebound-stereo.vst3"
  cp -a "$5" "$folder/ratebound.clap"
  if [[ -n ${6:-} ]]; then cp -a "$6" "$folder/ratebound.lv2"; fi
  if [[ -n ${7:-} ]]; then cp -a "$7" "$folder/ratebound.component"; fi
  cp LICENSE "$folder/LICENSE"
  sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$4/g" "scripts/release/$3" >"$folder/INSTALL.txt"
  normalize "$folder"
}

step "archives"
name=ratebound-$version
pack_folder "$name-linux-x86_64" "$linux_bundle" install-linux.txt x86-64 "$linux_clap" \
  "$linux_lv2"
targz "$dist/$name-linux-x86_64.tar.gz" "$name-linux-x86_64"
pack_folder "$name-linux-aarch64" "$arm64_bundle" install-linux.txt aarch64 "$arm64_clap" \
  "$arm64_lv2"
targz "$dist/$name-linux-aarch64.tar.gz" "$name-linux-aarch64"
# The WCLAP folder as hosts fetch it, and the page with it.
wclap=$stage/pack/ratebound.wclap
mkdir -p "$wclap"
cp "$stage/web/site/ratebound.wclap/module.wasm" LICENSE "$wclap/"
normalize "$wclap"
targz "$dist/$name.wclap.tar.gz" ratebound.wclap
cp -a "$stage/web/site" "$stage/pack/$name-web"
cp LICENSE "$stage/pack/$name-web/LICENSE"
normalize "$stage/pack/$name-web"
zipped "$dist/$name-web.zip" "$name-web"
if [[ $linux_only -eq 0 ]]; then
  pack_folder "$name-windows-x86_64" "$windows_bundle" install-windows.txt x86-64 "$windows_clap"
  zipped "$dist/$name-windows-x86_64.zip" "$name-windows-x86_64"
  pack_folder "$name-windows-arm64" "$windows_bundle" install-windows.txt ARM64 \
    "$windows_arm64_clap"
  zipped "$dist/$name-windows-arm64.zip" "$name-windows-arm64"
  pack_folder "$name-macos-universal" "$macos_bundle" install-macos.txt universal "$macos_clap" \
    "" "$macos_au"
  zipped "$dist/$name-macos-universal.zip" "$name-macos-universal"
fi

# Debug information by platform folder, named as each binary plus .debug: a debugger finds it
# through the binary's debug link when placed beside it, or by build id.
debug=$stage/pack/$name-debug-symbols
mkdir -p "$debug"
cp -a "$build/linux-x86_64/debug-symbols/x86_64-linux" "$debug/linux-x86_64"
cp -a "$build/linux-x86_64/debug-symbols/bin/ratebound-render.debug" "$debug/linux-x86_64/"
cp -a "$build/linux-aarch64/debug-symbols/aarch64-linux" "$debug/linux-aarch64"
mkdir -p "$debug/wasm32"
cp -a "$build/wasm/ratebound.wclap/module.wasm" "$debug/wasm32/module.wasm"
# The LV2 module's, in a folder named as its bundle (both modules are ratebound.so).
cp -a "$build/linux-x86_64/debug-symbols/ratebound.lv2" "$debug/linux-x86_64/ratebound.lv2"
cp -a "$build/linux-aarch64/debug-symbols/ratebound.lv2" "$debug/linux-aarch64/ratebound.lv2"
if [[ $linux_only -eq 0 ]]; then
  cp -a "$build/windows-x86_64/debug-symbols/x86_64-win" "$debug/windows-x86_64"
  cp -a "$build/windows-x86_64/arm64/debug-symbols/arm64-win" "$debug/windows-arm64"
  # lldb and atos find a dSYM by the UUIDs of the slices.
  cp -a "$build/macos/debug-symbols/macos" "$debug/macos-universal"
fi
cp LICENSE "$debug/LICENSE"
normalize "$debug"
find "$debug" \( -name '*.debug' -o -path '*.dSYM/*' \) -type f -exec chmod 644 {} +
targz "$dist/$name-debug-symbols.tar.gz" "$name-debug-symbols"

step "Debian packages"
# Installed-Size in KiB as dpkg-gencontrol counts it: each file rounded up to a KiB, one KiB for
# every folder and link. du would give the file system's block usage, which differs between
# file systems and would change the package's bytes with the folder it is built in.
installed_size() {  # installed_size ROOT
  (cd "$1" && find . -mindepth 1 -path ./DEBIAN -prune -o -type f -printf '%s\n' -o -printf '1024\n') |
    awk '{ kib += int(($1 + 1023) / 1024) } END { print kib + 0 }'
}

deb_package() {  # deb_package ARCH INSTALL-ROOT PLATFORM-FOLDER
  local arch=$1 root=$stage/deb-$1
  cp -a "$2" "$root"
  local doc=$root/usr/share/doc/ratebound
  mkdir -p "$doc" "$root/DEBIAN"
  cp scripts/release/debian/copyright "$doc/copyright"
  sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u -R -d "@$SOURCE_DATE_EPOCH")/" \
    scripts/release/debian/changelog | gzip -9n >"$doc/changelog.gz"

  # The binaries: the four modules, and ratebound-render where it was built (natively only).
  local binaries=("$root/usr/lib/vst3/ratebound.vst3/Contents/$3/ratebound.so"
                  "$root/usr/lib/vst3/ratebound-stereo.vst3/Contents/$3/ratebound-stereo.so"
                  "$root/usr/lib/lv2/ratebound.lv2/ratebound.so"
                  "$root/usr/lib/clap/ratebound.clap")
  local tool=1
  if [[ -e $root/usr/bin/ratebound-render ]]; then
    binaries+=("$root/usr/bin/ratebound-render")
    gzip -9n "$root/usr/share/man/man1/ratebound-render.1"
  else
    tool=0
  fi

  # The libraries the binaries need, as dpkg-shlibdeps reads them from the binaries; for another
  # architecture it looks in that architecture's multiarch folders (libc6:arm64 for aarch64).
  local shlibs=$stage/shlibs-$arch
  mkdir -p "$shlibs/debian"
  printf 'Source: ratebound\n\nPackage: ratebound\nArchitecture: %s\n' "$arch" \
    >"$shlibs/debian/control"
  local depends
  depends=$(cd "$shlibs" && dpkg-architecture -a"$arch" -c dpkg-shlibdeps -O "${binaries[@]}" \
    2>/dev/null | sed -n 's/^shlibs:Depends=//p')
  [[ -n $depends ]] || { echo "release: dpkg-shlibdeps found no dependency for $arch" >&2; exit 1; }

  normalize "$root"
  chmod 755 "${binaries[@]}"
  {
    if [[ $tool -eq 1 ]]; then
      cat scripts/release/debian/control
    else  # the description's last paragraph is about the tool
      sed '/^ The package also holds ratebound-render/,$d' scripts/release/debian/control
      printf ' This package holds the plug-in alone: ratebound-render, the command-line\n'
      printf ' host, is packaged for amd64 only.\n'
    fi
  } | sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
    -e "s/@SIZE@/$(installed_size "$root")/" >"$root/DEBIAN/control"
  (cd "$root" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  touch -d "@$SOURCE_DATE_EPOCH" "$root/DEBIAN" "$root/DEBIAN/"*
  dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$root" \
    "$dist/ratebound_${version}_$arch.deb" >/dev/null
  echo "ratebound_${version}_$arch.deb: Depends: $depends"
}
deb_package amd64 "$stage/linux-x86_64" x86_64-linux
deb_package arm64 "$stage/linux-aarch64" aarch64-linux

if [[ $check -eq 1 ]]; then
  step "checks: every binary in the archives and packages is stripped"
  unpacked=$stage/unpacked
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  for archive in "$dist"/*.tar.gz; do
    case "$archive" in *-debug-symbols.tar.gz) continue ;; esac
    tar -xzf "$archive" -C "$unpacked"
  done
  for archive in "$dist"/*.zip; do
    if [[ -e $archive ]]; then unzip -q "$archive" -d "$unpacked"; fi
  done
  for package in "$dist"/*.deb; do dpkg-deb -x "$package" "$unpacked/$(basename "$package" .deb)"; done
  tests/packaging/shipped_stripped_check.sh "$unpacked"

  step "checks: lintian"
  lintian --fail-on error,warning --no-tag-display-limit "$dist"/*.deb
fi

(cd "$dist" && sha256sum -- * >SHA256SUMS)
step "done: $dist"
cat "$dist/SHA256SUMS"

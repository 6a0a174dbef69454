#!/usr/bin/env bash
# The headset's architecture on an x86-64 Debian 12 machine, with Debian's own cross tools:
# - the device configuration cross-built for arm64 (GBM backend, real V4L2 calls, the SDK's
#   libopenvr_api built for arm64 from ../shared/openvr-sdk), packaged as tzo_VERSION_arm64.deb,
#   and the package read back (package_test.sh: architectures, Depends, stripping, lintian);
# - its programs started under qemu-aarch64-static, failing as the headset would without SteamVR;
# - the sim configuration cross-built for arm64, its unit tests (and the GBM backend's tests without
#   a render node) run under qemu-aarch64-static, and a smoke run (scripts/smoke-run.sh) whose
#   images are compared with the same run of the x86-64 build in build/;
# - the device build again, from a copy of the tree elsewhere, whose packages must be byte for byte
#   the same (SOURCE_DATE_EPOCH is the commit's time);
# - a Debian 12 arm64 root (scripts/arm64-root.sh: mmdebstrap, cached), the device package and the
#   arm64 sim package installed there with apt, run on the root's own Mesa (the smoke run too, its
#   images compared as well) and removed (tests/install/root_test.sh).
# Every emulated program runs with its address space confined to 4 GiB (qemu's -R 4G,
# QEMU_RESERVED_VA): see cmake/toolchain-aarch64-linux-gnu.cmake.
#   scripts/check-arm64.sh [--install]
# Adding the arm64 dpkg architecture changes this machine's package configuration: it is done, with
# the cross tools installed, only with --install or when CI is set; otherwise the script says what
# it would change and stops. The root needs root (every uid mapped into its user namespace) and a
# kernel of 6.7 or later (a binfmt_misc of the namespace's own).
set -euo pipefail
cd "$(dirname "$0")/.."
install=0
[[ "${1:-}" == --install || -n "${CI:-}" ]] && install=1
jobs=$(nproc)
toolchain=$PWD/cmake/toolchain-aarch64-linux-gnu.cmake
# Resolved: the build paths the binaries keep are the tree's, mapped to "." (dpkg-buildflags), and
# the SDK's, which must be the same from both copies of the tree.
sdk=$(realpath -m "${OPENVR_SDK_SOURCE_DIR:-$PWD/../shared/openvr-sdk}")
out=out/arm64
emulator="qemu-aarch64-static -R 4G"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

packages=(
  crossbuild-essential-arm64 qemu-user-static dpkg-dev binutils lintian scdoc mmdebstrap
  libegl-dev:arm64 libgles-dev:arm64 libgbm-dev:arm64 libdrm-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  libstb-dev:arm64 libegl-mesa0:arm64 libgl1-mesa-dri:arm64 libcpp-httplib-dev:arm64
)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $p == *:* ]] || status=$(dpkg-query -W -f='${Status}' "$p:$(dpkg --print-architecture)" 2>/dev/null || echo "$status")
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
has_arch=0
dpkg --print-foreign-architectures | grep -qx arm64 && has_arch=1
if [[ $has_arch -eq 0 || ${#missing[@]} -gt 0 ]]; then
  if [[ $install -eq 0 ]]; then
    [[ $has_arch -eq 0 ]] &&
      echo "check-arm64: would add the arm64 dpkg architecture (dpkg --add-architecture arm64), a change to this machine's package configuration: apt then fetches arm64 package lists too"
    echo "check-arm64: would install: ${missing[*]}"
    echo "check-arm64: run scripts/check-arm64.sh --install as root to make these changes"
    exit 1
  fi
  [[ $(id -u) -eq 0 ]] || { echo "check-arm64: installing needs root (apt-get, dpkg --add-architecture)" >&2; exit 1; }
  export DEBIAN_FRONTEND=noninteractive
  [[ $has_arch -eq 1 ]] || { echo "check-arm64: adding the arm64 dpkg architecture"; dpkg --add-architecture arm64; }
  echo "check-arm64: installing ${missing[*]}"
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
scripts/deps.sh

source scripts/check-lines.sh
rm -rf "$out" && mkdir -p "$out"

# The device build's second copy of the tree: the tracked and new files as they are now, kept
# between runs (their times too) so that it rebuilds only what changed.
again=build-arm64-again/src
copy_tree() {
  mkdir -p "$again"
  git ls-files -z --cached --others --exclude-standard | tr '\0' '\n' | LC_ALL=C sort >"$out/tree-files"
  (cd "$again" && find . -path ./build-arm64-device -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort) \
    >"$out/copy-files"
  LC_ALL=C comm -13 "$out/tree-files" "$out/copy-files" | (cd "$again" && xargs -r -d '\n' rm -f)
  tr '\n' '\0' <"$out/tree-files" | tar -c --null -T - -f - | tar -x -C "$again" -f -
}
build_device() {  # SOURCE_DIR: its build-arm64-device
  (cd "$1" && cmake -S . -B build-arm64-device -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-aarch64-linux-gnu.cmake" \
    -DTZO_PLATFORM=device -DTZO_TESTS=OFF -DOPENVR_SDK_SOURCE_DIR="$sdk" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build-arm64-device -j "$jobs")
}

# Four builds side by side: most of their time is compiling, and each waits on its own link steps.
step "builds: x86-64 sim (build), arm64 sim (build-arm64), arm64 device (build-arm64-device, and again in $again)"
device=0
[[ -f "$sdk/src/openvr_api_public.cpp" ]] && device=1
(cmake -S . -B build -G Ninja >/dev/null && cmake --build build -j "$jobs" --target vitrd vrsim gizmod gizmod_assets) \
  >"$out/build.log" 2>&1 &
native_build=$!
# What the sim build installs, for its packages (vrclient where the SDK's sources are).
sim_installed=(vitrd vrsim gizmod openvr_api tzo_sim_gpu tzo_man_pages tzo_changelog)
[[ $device -eq 0 ]] || sim_installed+=(vrclient)
(cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DOPENVR_SDK_SOURCE_DIR="$sdk" >/dev/null &&
  cmake --build build-arm64 -j "$jobs" --target tests_unit gizmod_assets gbm_backend_test gbm_target_test \
    "${sim_installed[@]}") \
  >"$out/build-arm64.log" 2>&1 &
sim_build=$!
again_build=
if [[ $device -eq 1 ]]; then
  (copy_tree && build_device "$again") >"$out/build-arm64-again.log" 2>&1 &
  again_build=$!
  build_device . >"$out/build-arm64-device.log" 2>&1 &
elif [[ -f "$sdk/headers/openvr.h" ]]; then
  # Without the SDK's sources the device build cannot link: every device source is compiled for
  # arm64 against the SDK header instead.
  CMAKE_TOOLCHAIN_FILE=$toolchain scripts/check-device-build.sh "$sdk/headers" >"$out/build-arm64-device.log" 2>&1 &
else
  echo "check-arm64: no OpenVR SDK at $sdk (set OPENVR_SDK_SOURCE_DIR): the device build is not checked" \
    >"$out/build-arm64-device.log"
  false &
fi
device_build=$!
builds=("$native_build:build" "$sim_build:build-arm64" "$device_build:build-arm64-device")
[[ -z "$again_build" ]] || builds+=("$again_build:build-arm64-again")
await_builds " builds" "${builds[@]}"

deb= dbgsym=
if [[ $device -eq 1 ]]; then
  step "the arm64 package, twice"
  if cpack --config build-arm64-device/CPackConfig.cmake -G DEB -B "$out/package" >"$out/cpack.log" 2>&1; then
    deb=$(ls "$out"/package/tzo_*_arm64.deb)
    dbgsym=$(ls "$out"/package/tzo-dbgsym_*_arm64.ddeb)
    cp "$deb" "$dbgsym" "$out/"
    report ok "cpack: $out/$(basename "$deb")"
    if tests/install/package_test.sh "$deb" arm64 >"$out/package-test.log" 2>&1; then
      report ok "the package holds (package_test.sh)"
    else
      report FAIL "the package holds (package_test.sh)"
    fi
    sed 's/^/     /' "$out/package-test.log"
  else
    report FAIL "cpack"
    tail -20 "$out/cpack.log"
  fi
  # The same commit built in another directory: the same bytes (build paths, dates, file order).
  if cpack --config "$again/build-arm64-device/CPackConfig.cmake" -G DEB -B "$out/package-again" \
    >"$out/cpack-again.log" 2>&1; then
    for p in "$deb" "$dbgsym"; do
      if [[ -n "$p" ]] && cmp "$p" "$out/package-again/$(basename "$p")"; then
        report ok "reproducible: $(basename "$p") from $again is byte for byte the same"
      else
        report FAIL "reproducible: $(basename "${p:-package}") from $again differs"
      fi
    done
  else
    report FAIL "cpack of $again"
    tail -20 "$out/cpack-again.log"
  fi
else
  report skip "the arm64 device package: no SDK sources at $sdk (the device sources were compiled against its header)"
fi
# The arm64 sim build's packages (tzo, tzo-vrsim), for the smoke run in the root.
sim_debs=()
if cpack --config build-arm64/CPackConfig.cmake -G DEB -B "$out/sim-package" >"$out/cpack-sim.log" 2>&1; then
  sim_debs=("$out"/sim-package/tzo*_arm64.deb)
  report ok "cpack of the arm64 sim build: ${sim_debs[*]}"
else
  report FAIL "cpack of the arm64 sim build"
  tail -20 "$out/cpack-sim.log"
fi

# Emulated runs side by side: the unit tests, the device programs, and the smoke run (x86-64's
# beside it, for the comparison).
step "under $emulator: unit tests, the device programs, the smoke run; the packages in an arm64 root"
root_test=
if [[ $(id -u) -ne 0 ]]; then
  report FAIL "the arm64 root needs root (every uid mapped into its user namespace)"
elif [[ -n "$deb" && ${#sim_debs[@]} -gt 0 ]]; then
  scripts/arm64-root.sh "$out/root" tests/install/root_test.sh "$deb" "$dbgsym" "$out/root-test" "${sim_debs[@]}" \
    >"$out/root-test.log" 2>&1 &
  root_test=$!
else
  report skip "the arm64 root: no device package (no SDK sources) or no sim package"
fi
ctest --test-dir build-arm64 -L unit -j "$jobs" --output-on-failure >"$out/unit.log" 2>&1 &
unit=$!
TZO_EMULATOR=$emulator scripts/smoke-run.sh build-arm64 "$out/smoke-arm64" >"$out/smoke-arm64.log" 2>&1 &
smoke=$!
scripts/smoke-run.sh build "$out/smoke-amd64" >"$out/smoke-amd64.log" 2>&1 || true
ctest --test-dir build-arm64 -R '^gbm_(backend|target)_test$' --output-on-failure >"$out/gbm.log" 2>&1 &&
  report ok "the GBM backend's tests: without a render node its set-up fails at its first step" ||
  { report FAIL "the GBM backend's tests"; tail -20 "$out/gbm.log"; }

# The headset's programs where SteamVR is not running: one line that says so, exit 75, no crash.
if [[ $device -eq 1 ]]; then
  device_run() {  # device_run NAME EXPECTED_LINE COMMAND...
    local name=$1 line=$2 rc=0
    shift 2
    unshare --pid --fork --mount-proc env HOME="$PWD/$out" $emulator "$@" >"$out/device-$name.log" 2>&1 || rc=$?
    if [[ $rc -eq 75 ]] && grep -q "$line" "$out/device-$name.log"; then
      report ok "device $name without SteamVR: \"$(grep -m1 "$line" "$out/device-$name.log")\", exit 75"
    else
      report FAIL "device $name without SteamVR: exit $rc"
      sed 's/^/     /' "$out/device-$name.log"
    fi
  }
  device_run vitrd "SteamVR (vrserver) is not running" build-arm64-device/vitrd/vitrd --demo \
    --out "$out/device-vitrd-out.json" --key-prefix check-arm64.
  device_run gizmod "^VR_Init: " build-arm64-device/gizmod/gizmod --model build-arm64-device/gizmod-assets \
    --out "$out/device-gizmod-out.json" --orphan-ok
fi

if wait "$unit"; then
  report ok "emulated unit tests: $(grep -E 'tests passed' "$out/unit.log")"
else
  report FAIL "emulated unit tests"
  grep -E 'Failed|Timeout|tests passed' "$out/unit.log"
fi
smoke_rc=0
wait "$smoke" || smoke_rc=$?
sed 's/^/     /' "$out/smoke-arm64.log"
if [[ $smoke_rc -eq 0 ]]; then
  report ok "emulated smoke run: vrsim, vitrd --once, gizmod's first dump, gizmo_assets --check"
else
  report FAIL "emulated smoke run (exit $smoke_rc; 3: gizmod was killed by a signal)"
fi
if [[ -n "$root_test" ]]; then
  if wait "$root_test"; then
    report ok "the packages in a Debian arm64 root (root_test.sh)"
  else
    report FAIL "the packages in a Debian arm64 root (root_test.sh)"
  fi
  sed 's/^/     /' "$out/root-test.log"
fi

# Tolerance: channels within 2 of 255 except at most 1 % of them, none beyond 12. llvmpipe's arm64
# code rounds differently from its x86-64 code (other vector widths and fused multiply-adds in the
# glass program's refraction, frost and sRGB steps), which moves a channel by 1 and, where a
# refracted coordinate crosses a texel or an edge's coverage changes, by a few more; the dumps'
# straight alpha multiplies that where alpha is small. A wrong result (a swapped channel, a
# flipped row, a lost piece, another formula) moves far more channels far further. The root's
# images are drawn by Debian arm64's own Mesa from the installed package.
step "the smoke run's images, arm64 (emulated build, and the package in the root) against x86-64"
arm64_runs=(smoke-arm64)
[[ -n "$root_test" ]] && arm64_runs+=(root-test/smoke)
for run in "${arm64_runs[@]}"; do
  for image in main.png main-view.png gizmod.png; do
    rm -f "$out/diff.txt"
    if [[ -f "$out/$run/$image" && -f "$out/smoke-amd64/$image" ]] &&
      scripts/image_diff.py "$out/smoke-amd64/$image" "$out/$run/$image" >"$out/diff.txt" 2>&1; then
      report ok "$run: $(cat "$out/diff.txt")"
    else
      report FAIL "$run/$image: $(cat "$out/diff.txt" 2>/dev/null || echo missing)"
    fi
  done
done
step "done"
echo "$passes passed, $failures failed, $skips skipped"
[[ $failures -eq 0 ]]

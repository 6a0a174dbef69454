#!/usr/bin/env bash
# The device build on the headset GPU's own driver: Mesa's freedreno behind its DRM shim, which
# fakes the render node (buffers, mappings and shader compilation are real, command submission does
# nothing, so there are no pixels and no GPU time). For each Mesa (scripts/mesa-shim.sh: Debian's
# own, on an a650, and the newest backport, on an a740), in private namespaces against vrsim:
# - vitrd's demo and a spec of three surfaces with slabs and holes (tests/gpu-shim/surfaces.json),
#   gizmod with the player open: every program built, no target or framebuffer step failing, no GL
#   error (TZO_GL_DEBUG=1), frames submitted; a resized window's old ring released (the client
#   holds no more buffers than before); a clean exit on SIGTERM, with no overlay, buffer or
#   process of theirs left;
# - the GPU tests that need no pixels (tests/gpu-shim/shim_tests.txt) on the shim;
# - the shader statistics of every program (tools/shader_stats) against the table and budgets of
#   docs/performance.md (scripts/shader_budget.py).
#   scripts/check-gpu-shim.sh
# CI=true installs missing Debian packages (as root); otherwise the script names them and stops.
# Builds: build-shim-device (device), build-sdk (vrsim and the runtime module), build (sim).
set -euo pipefail
cd "$(dirname "$0")/.."
out=out/gpu-shim
sdk=${OPENVR_SDK_SOURCE_DIR:-$PWD/../shared/openvr-sdk}
jobs=$(nproc)
source scripts/check-lines.sh

[[ -f "$sdk/src/openvr_api_public.cpp" ]] || { echo "check-gpu-shim: no OpenVR SDK sources at $sdk (set OPENVR_SDK_SOURCE_DIR)" >&2; exit 1; }
sdk=$(cd "$sdk" && pwd)
scripts/deps.sh
rm -rf "$out" && mkdir -p "$out"

step "Mesa trees and the three builds, side by side"
# The two Mesa trees are built one after the other (mesa-shim.sh takes a lock; each build uses
# every core), beside the project's builds.
(scripts/mesa-shim.sh stable >"$out/mesa-stable.path" 2>"$out/mesa-stable.log") &
mesa_stable=$!
(scripts/mesa-shim.sh backports >"$out/mesa-backports.path" 2>"$out/mesa-backports.log") &
mesa_backports=$!
(cmake -S . -B build-shim-device -G Ninja -DTZO_PLATFORM=device -DOPENVR_SDK_SOURCE_DIR="$sdk" -DTZO_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && cmake --build build-shim-device -j "$jobs") >"$out/build-device.log" 2>&1 &
device_build=$!
(cmake -S . -B build-sdk -G Ninja -DTZO_PLATFORM=sdk -DOPENVR_SDK_SOURCE_DIR="$sdk" >/dev/null &&
  cmake --build build-sdk -j "$jobs" --target vrsim vrclient) >"$out/build-sdk.log" 2>&1 &
sdk_build=$!
(cmake -S . -B build -G Ninja >/dev/null &&
  cmake --build build -j "$jobs" --target $(sed 's/#.*//; s/ .*//' tests/gpu-shim/shim_tests.txt | sort -u) shader_stats) \
  >"$out/build-sim.log" 2>&1 &
sim_build=$!
await_builds "" "$mesa_stable:mesa-stable" "$mesa_backports:mesa-backports" "$device_build:build-device" \
  "$sdk_build:build-sdk" "$sim_build:build-sim"

# Each Mesa with the model it is checked on: the release's own knows no a7xx part.
cases=("$(cat "$out/mesa-stable.path"):650" "$(cat "$out/mesa-backports.path"):740")
for c in "${cases[@]}"; do
  tree=${c%:*}
  gpu=${c##*:}
  version=$(basename "$tree")
  version=${version%-*}
  name=mesa-$version-a$gpu
  # This Mesa, its shim in front of the render node, no shader cache (every program is compiled).
  on_shim=(env LD_LIBRARY_PATH="$tree/lib" LD_PRELOAD="$tree/lib/libfreedreno_noop_drm_shim.so"
    LIBGL_DRIVERS_PATH="$tree/lib/dri" FD_GPU_ID="$gpu" MESA_SHADER_CACHE_DISABLE=true)
  step "the daemons on Mesa $version's freedreno, FD_GPU_ID=$gpu"
  if scripts/gpu-shim-run.sh "$tree" "$gpu" "$out/$name" >"$out/$name.log" 2>&1; then
    report ok "daemons on $name: $(grep -c '^ok ' "$out/$name.log") checks"
  else
    report FAIL "daemons on $name"
  fi
  sed 's/^/     /' "$out/$name.log"

  step "GPU tests on Mesa $version's freedreno, FD_GPU_ID=$gpu"
  tests_ok=1
  while read -r test filter; do
    [[ -z $test || $test == \#* ]] && continue
    log=$out/$name-$test.log
    if "${on_shim[@]}" TZO_TEST_RENDER_NODE=1 TZO_GL_DEBUG=1 "build/tests/gl/$test" --gtest_filter="$filter" \
      >"$log" 2>&1 &&
      ! grep -q '^gl error: ' "$log" && grep -q '^\[  PASSED  \]' "$log"; then
      report ok "$test on $name: $(sed -n 's/^\[  PASSED  \] //p' "$log")"
    else
      tests_ok=0
      report FAIL "$test on $name"
      grep -E '^gl error: |Failure|FAILED|Expected|Which is|Value of' "$log" | head -20 | sed 's/^/     /'
    fi
  done <tests/gpu-shim/shim_tests.txt

  step "shader statistics on Mesa $version's freedreno, FD_GPU_ID=$gpu"
  stats=$out/$name-shaders.txt
  if "${on_shim[@]}" FD_MESA_DEBUG=shaderdb build/tools/shader_stats >"$stats" 2>"$out/$name-shaders.log"; then
    report ok "shader statistics on $name: $(grep -vc '^#' "$stats") stages"
    if python3 scripts/shader_budget.py docs/performance.md "Mesa $version a$gpu" "$stats" >"$out/$name-budget.log" 2>&1; then
      report ok "shader budgets on $name: $(tail -1 "$out/$name-budget.log")"
    else
      report FAIL "shader budgets on $name"
      sed 's/^/     /' "$out/$name-budget.log"
    fi
  else
    report FAIL "shader statistics on $name"
    tail -20 "$out/$name-shaders.log" | sed 's/^/     /'
  fi
done
step "done"
echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]

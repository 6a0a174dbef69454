#!/usr/bin/env bash
# The README's pictures of the glass, from one vitrd run on the built-in demo spec over the test
# room with the eye 30 degrees to the right of the window's normal: the texture vitrd hands the
# compositor (docs/vitrd-texture.png, straight alpha) and the view of that glass from the eye
# (docs/vitrd-view.png). Builds first, like the main job. Usage: scripts/view-dump.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ "${2:-}" != --run ]]; then
  scripts/deps.sh
  scripts/build.sh "$build"
  # vitrd finds SteamVR by process name: in a private PID namespace the only "vrserver" it can see
  # is this script's vrsim.
  ns=(unshare --pid --fork --mount-proc)
  [[ $(id -u) -eq 0 ]] || ns=(unshare --user --map-root-user --pid --fork --mount-proc)
  if "${ns[@]}" true 2>/dev/null; then exec "${ns[@]}" "$0" "$build" --run; fi
  exec "$0" "$build" --run
fi

run=$(mktemp -d /tmp/tzo-view-dump.XXXXXX)
socket=$run/vrsim.sock
vrsim=$build/sim/vrsim/vrsim
vrsim_pid=
cleanup() {
  [[ -n "$vrsim_pid" ]] && { "$vrsim" ctl --socket "$socket" stop >/dev/null 2>&1 || kill "$vrsim_pid" 2>/dev/null || true; }
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

"$vrsim" run --socket "$socket" >"$run/vrsim.log" 2>&1 &
vrsim_pid=$!
for _ in $(seq 100); do grep -q "vrsim ready" "$run/vrsim.log" && break; sleep 0.05; done
grep -q "vrsim ready" "$run/vrsim.log" || { cat "$run/vrsim.log"; echo "vrsim did not start" >&2; exit 1; }

# The window lies 1.43 m ahead of the fixed head: 1.43 tan 30° = 0.8256 m to the right is 30° off
# its normal. A quarter of the Steam pixels keeps the pictures small.
VRSIM_SOCKET=$socket "$build/vitrd/vitrd" --demo --once --test-backdrop room --test-head 0.8256,0,0 \
  --scale 0.25 --warmup 0 --key-prefix viewdump. --out "$run/vitrd-out.json" \
  --dump "$run/dump" --dump-view >"$run/vitrd.log" 2>&1 || { cat "$run/vitrd.log"; exit 1; }
grep -E "^(phase|dumped)" "$run/vitrd.log"
mkdir -p docs
cp "$run/dump/main.png" docs/vitrd-texture.png
cp "$run/dump/main-view.png" docs/vitrd-view.png
chmod 644 docs/vitrd-texture.png docs/vitrd-view.png
echo "wrote docs/vitrd-texture.png and docs/vitrd-view.png"

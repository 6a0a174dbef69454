#!/usr/bin/env bash
# Regenerates the pictures in the README, both drawn at scale 0.5 to keep the files small:
# docs/vitrd-demo.png, the texture vitrd hands the compositor for its built-in demo spec over the
# test room, and docs/vitrd-view.png, a view dump of the same glass as the wearer sees it from 30
# degrees off-axis. Needs a build (scripts/build.sh build, or the build directory given as $1).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ "${2:-}" != --run ]]; then
  [[ -x "$build/vitrd/vitrd" && -x "$build/sim/vrsim/vrsim" ]] || { echo "build first: scripts/build.sh $build" >&2; exit 1; }
  # A private PID namespace: the only "vrserver" vitrd can see is this script's vrsim.
  ns=(unshare --pid --fork --mount-proc)
  [[ $(id -u) -eq 0 ]] || ns=(unshare --user --map-root-user --pid --fork --mount-proc)
  if "${ns[@]}" true 2>/dev/null; then exec "${ns[@]}" "$0" "$build" --run; fi
  exec "$0" "$build" --run
fi

run=$(mktemp -d /tmp/tzo-readme-image.XXXXXX)
socket=$run/vrsim.sock
vrsim=$build/sim/vrsim/vrsim
vrsim_pid=
vitrd_pid=
cleanup() {
  [[ -n "$vitrd_pid" ]] && kill "$vitrd_pid" 2>/dev/null || true
  [[ -n "$vrsim_pid" ]] && { "$vrsim" ctl --socket "$socket" stop >/dev/null 2>&1 || kill "$vrsim_pid" 2>/dev/null || true; }
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

"$vrsim" run --socket "$socket" >"$run/vrsim.log" 2>&1 &
vrsim_pid=$!
for _ in $(seq 100); do grep -q "vrsim ready" "$run/vrsim.log" && break; sleep 0.05; done
VRSIM_SOCKET=$socket "$build/vitrd/vitrd" --demo --test-backdrop room --scale 0.5 --timeout 10 \
  --key-prefix readme. --out "$run/out.json" >"$run/vitrd.log" 2>&1 &
vitrd_pid=$!
for _ in $(seq 200); do grep -q "first texture on" "$run/vitrd.log" && break; sleep 0.05; done
grep -q "first texture on" "$run/vitrd.log" || { cat "$run/vitrd.log"; echo "vitrd drew nothing" >&2; exit 1; }
sleep 1  # the slabs' shadows fade in
mkdir -p docs
"$vrsim" ctl --socket "$socket" capture readme.main docs/vitrd-demo.png >/dev/null
echo "wrote docs/vitrd-demo.png"
kill "$vitrd_pid" 2>/dev/null || true
wait "$vitrd_pid" 2>/dev/null || true
vitrd_pid=

# The window lies 1.43 m ahead of the fixed head: an eye 1.43 tan 30° = 0.8256 m to the right sees
# it 30° off its normal.
VRSIM_SOCKET=$socket "$build/vitrd/vitrd" --demo --once --test-backdrop room --test-head 0.8256,0,0 \
  --scale 0.5 --warmup 0 --key-prefix readme-view. --out "$run/view-out.json" \
  --dump "$run/dump" --dump-view >"$run/view.log" 2>&1 || { cat "$run/view.log"; exit 1; }
grep "^dumped .*-view.png" "$run/view.log"
cp "$run/dump/main-view.png" docs/vitrd-view.png
chmod 644 docs/vitrd-view.png
echo "wrote docs/vitrd-view.png"

#!/usr/bin/env bash
# The main job on a machine without a headset: builds, starts the simulated headset (vrsim) with
# the dashboard visible, runs vitrd on the built-in demo spec with the test backdrop for a few
# seconds, and leaves what the compositor was handed as out/vitrd-main.png and a view dump of the
# same glass from 30 degrees off-axis as out/vitrd-main-view.png; then places the demo spec on the
# live Steam main window of the scene; then runs gizmod with the player in the right hand and
# leaves its texture as out/gizmod-pod.png.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" != --run ]]; then
  scripts/deps.sh
  scripts/build.sh build
  # vitrd finds SteamVR by process name: in a private PID namespace (with its own /proc) the only
  # "vrserver" it can see is this job's vrsim, whatever else runs on the machine.
  ns=(unshare --pid --fork --mount-proc)
  [[ $(id -u) -eq 0 ]] || ns=(unshare --user --map-root-user --pid --fork --mount-proc)
  if "${ns[@]}" true 2>/dev/null; then exec "${ns[@]}" env TZO_MAIN_JOB_NS=1 "$0" --run; fi
  exec "$0" --run
fi

mkdir -p out
run=$(mktemp -d /tmp/tzo-main-job.XXXXXX)
socket=$run/vrsim.sock
vrsim=build/sim/vrsim/vrsim
vrsim_pid=
vitrd_pid=
gizmod_pid=
cleanup() {
  [[ -n "$vitrd_pid" ]] && kill "$vitrd_pid" 2>/dev/null || true
  [[ -n "$gizmod_pid" ]] && kill "$gizmod_pid" 2>/dev/null || true
  [[ -n "$vrsim_pid" ]] && { "$vrsim" ctl --socket "$socket" stop >/dev/null 2>&1 || kill "$vrsim_pid" 2>/dev/null || true; }
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

# The whole gamepad interface: main window, bar, floating footer, keyboard, notifications, volume.
"$vrsim" run --scene sim/vrsim/scenes/gamepadui.json --socket "$socket" >"$run/vrsim.log" 2>&1 &
vrsim_pid=$!
for _ in $(seq 100); do grep -q "vrsim ready" "$run/vrsim.log" && break; sleep 0.05; done
grep -q "vrsim ready" "$run/vrsim.log" || { cat "$run/vrsim.log"; echo "vrsim did not start" >&2; exit 1; }
"$vrsim" ctl --socket "$socket" dashboard on >/dev/null

# A private key prefix and status file, so a vitrd already running here is not disturbed.
VRSIM_SOCKET=$socket build/vitrd/vitrd --demo --test-backdrop room --timeout 5 \
  --key-prefix mainjob. --out "$run/vitrd-out.json" >"$run/vitrd.log" 2>&1 &
vitrd_pid=$!
for _ in $(seq 100); do grep -q "first texture on" "$run/vitrd.log" && break; sleep 0.05; done
sleep 1
"$vrsim" ctl --socket "$socket" capture mainjob.main out/vitrd-main.png >/dev/null
echo "vrsim overlays:"
"$vrsim" ctl --socket "$socket" overlays
wait "$vitrd_pid" || true
vitrd_pid=
cat "$run/vitrd.log"
echo "captured overlay texture: out/vitrd-main.png"

# The same glass as the wearer sees it from 30 degrees to the right of the window's normal (the
# window lies 1.43 m ahead of the fixed head, and 1.43 tan 30° = 0.8256 m): a view dump.
VRSIM_SOCKET=$socket build/vitrd/vitrd --demo --once --test-backdrop room --test-head 0.8256,0,0 \
  --warmup 0 --key-prefix mainjob-view. --out "$run/view-out.json" --dump "$run/dump" --dump-view \
  >"$run/view.log" 2>&1 || { cat "$run/view.log"; exit 1; }
grep "^dumped .*-view.png" "$run/view.log"
cp "$run/dump/main-view.png" out/vitrd-main-view.png
chmod 644 out/vitrd-main-view.png
echo "view dump from 30 degrees off-axis: out/vitrd-main-view.png"

# Without the test backdrop the glass follows the Steam overlays where vrsim shows them.
echo "== the demo spec placed on the live Steam main window"
VRSIM_SOCKET=$socket build/vitrd/vitrd --demo --no-feed --timeout 2 \
  --key-prefix mainjob-live. --out "$run/live-out.json" >"$run/live.log" 2>&1 || true
grep -E "^(geometry|dashboard|exit)" "$run/live.log"

# gizmod: the player in the scene's right controller, facing the wearer, with a test pattern as
# its video frame. Its video file has a fixed path: in this job's own namespaces a private /dev/shm
# keeps a gizmod already running on this machine undisturbed (without them no frame is written).
echo "== gizmod: the player in the right hand"
gspec=$run/gizmod.json
printf '{"open": true}\n' >"$gspec"
if [[ "${TZO_MAIN_JOB_NS:-}" == 1 ]] && mount -t tmpfs -o mode=1777 tmpfs /dev/shm 2>/dev/null; then
  build/tools/gizmod_video --pattern 3
fi
VRSIM_SOCKET=$socket build/gizmod/gizmod --model build/gizmod-assets --spec "$gspec" --key mainjob.pod \
  --out "$run/gizmod-out.json" >"$run/gizmod.log" 2>&1 &
gizmod_pid=$!
# llvmpipe draws a few frames a second at this size: wait for the first ones to be handed off.
for _ in $(seq 600); do grep -qE '"frames": ([3-9]|[1-9][0-9])' "$run/gizmod-out.json" 2>/dev/null && break; sleep 0.1; done
"$vrsim" ctl --socket "$socket" capture mainjob.pod out/gizmod-pod.png >/dev/null
kill -TERM "$gizmod_pid"
wait "$gizmod_pid" || true
gizmod_pid=
cat "$run/gizmod.log"
echo "gizmod status: $(cat "$run/gizmod-out.json")"
echo "captured overlay texture: out/gizmod-pod.png (GL row order: each face image stands upside down)"

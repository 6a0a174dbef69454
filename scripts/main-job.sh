#!/usr/bin/env bash
# The main job on a machine without a headset: builds, starts the simulated headset (vrsim) with
# the dashboard visible, runs vitrd on the built-in demo spec with the test backdrop for a few
# seconds, and leaves what the compositor was handed as out/vitrd-main.png and a view dump of the
# same glass from 30 degrees off-axis as out/vitrd-main-view.png; then places the demo spec on the
# live Steam main window of the scene; then lets vitrd learn the room from vrsim's camera while the
# head looks around, and leaves the room map as out/vitrd-room.png (with its known mask,
# out/vitrd-room-known.png) and the glass refracting it as out/vitrd-room-glass.png; then runs
# gizmod with the player in the right hand, leaves its texture as out/gizmod-pod.png and, put back
# on the box from each eye with the wheel's marker lit, out/gizmod-view-left.png and
# out/gizmod-view-right.png; then runs the whole loop live, vrui (the stand-in of the headset's
# interface process) writing both daemons' specs and placing their overlays, and leaves what the
# wearer sees, vrsim's composited view of each eye, as out/wearer-left.png, out/wearer-right.png
# and out/wearer-pair.png (and the glass from closer, out/wearer-glass.png), with a picture of the
# live page as out/page.png.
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
# In the job's own namespaces /dev/shm is the job's too: the room map file vitrd keeps there is
# neither read from an earlier run nor left behind (the room learnt below is the wearer's view's),
# and gizmod's video file, at its fixed path, disturbs no gizmod already running here.
private_shm=0
if [[ "${TZO_MAIN_JOB_NS:-}" == 1 ]] && mount -t tmpfs -o mode=1777 tmpfs /dev/shm 2>/dev/null; then private_shm=1; fi
run=$(mktemp -d /tmp/tzo-main-job.XXXXXX)
socket=$run/vrsim.sock
vrsim=build/sim/vrsim/vrsim
vrsim_pid=
vitrd_pid=
gizmod_pid=
vrui_pid=
cleanup() {
  [[ -n "$vrui_pid" ]] && kill "$vrui_pid" 2>/dev/null || true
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
# llvmpipe may take many seconds to build the glass program on a busy machine: wait for the first
# texture (at most a minute), then stop the daemon once it is captured.
VRSIM_SOCKET=$socket build/vitrd/vitrd --demo --test-backdrop room --timeout 60 \
  --key-prefix mainjob. --out "$run/vitrd-out.json" >"$run/vitrd.log" 2>&1 &
vitrd_pid=$!
for _ in $(seq 600); do grep -q "first texture on" "$run/vitrd.log" && break; sleep 0.1; done
sleep 1
"$vrsim" ctl --socket "$socket" capture mainjob.main out/vitrd-main.png >/dev/null
echo "vrsim overlays:"
"$vrsim" ctl --socket "$socket" overlays
kill -TERM "$vitrd_pid" 2>/dev/null || true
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

# The room from the camera: vrsim films its test room and the gamepad interface in front of it from
# a head that looks around for 12 s; vitrd paints the room map from those frames, masking the
# interface out, and dumps it once it has integrated for 10 s. Few and small frames: on llvmpipe
# every drawn frame and every room update holds the loop for tens of milliseconds, and the head
# poses the loop records between them are what each camera frame is placed by.
echo "== the room map learnt from vrsim's camera"
"$vrsim" ctl --socket "$socket" stop >/dev/null 2>&1 || true
wait "$vrsim_pid" 2>/dev/null || true
# Its page too (a free port on this machine's loopback), for the picture of the page at the end.
"$vrsim" run --scene sim/vrsim/scenes/gamepadui-look.json --socket "$socket" --http 0 \
  --status "$run/wearer-out.json" --status "$run/gizmod-out.json" >"$run/vrsim-look.log" 2>&1 &
vrsim_pid=$!
for _ in $(seq 100); do grep -q "vrsim ready" "$run/vrsim-look.log" && break; sleep 0.05; done
grep -q "vrsim ready" "$run/vrsim-look.log" || { cat "$run/vrsim-look.log"; echo "vrsim did not start" >&2; exit 1; }
rm -f out/vitrd-room.png out/vitrd-room-known.png out/vitrd-room-glass.png
# The room is learnt with the interface out of the way (dashboard hidden, the Steam windows gone,
# one feed shot every eighth of a second): while the glass shows, vitrd masks the part of every
# camera frame behind the window, so the room the glass refracts would stay only filled. Once the
# map is dumped the dashboard comes back, and the glass drawn then refracts the room learnt.
steam_windows=(main floatingfooter bar keyboard notifications volumelevel)
"$vrsim" ctl --socket "$socket" dashboard off >/dev/null
for w in "${steam_windows[@]}"; do "$vrsim" ctl --socket "$socket" steam "valve.steam.gamepadui.$w" --hide >/dev/null; done
VRSIM_SOCKET=$socket HOME=$run build/vitrd/vitrd --demo --timeout 30 --warmup 10 --fps 4 --idle-hz 8 --scale 0.25 \
  --dump-room out/vitrd-room.png --key-prefix mainjob-room. --out "$run/room-out.json" >"$run/room.log" 2>&1 &
vitrd_pid=$!
for _ in $(seq 400); do grep -qs "^dumped room map" "$run/room.log" && break; sleep 0.05; done
for w in "${steam_windows[@]}"; do "$vrsim" ctl --socket "$socket" steam "valve.steam.gamepadui.$w" --show >/dev/null; done
"$vrsim" ctl --socket "$socket" dashboard on >/dev/null
for _ in $(seq 600); do grep -qs "first texture on mainjob-room.main" "$run/room.log" && break; sleep 0.1; done
sleep 2  # a few frames drawn over the room learnt
"$vrsim" ctl --socket "$socket" capture mainjob-room.main out/vitrd-room-glass.png >/dev/null || true
kill -TERM "$vitrd_pid" 2>/dev/null || true
wait "$vitrd_pid" || true
vitrd_pid=
grep -E "^(feed|dashboard|dash=|dumped room map|no feed|exit)" "$run/room.log"
ls out/vitrd-room.png out/vitrd-room-known.png out/vitrd-room-glass.png 2>/dev/null || true

# gizmod: the player in the scene's right controller, facing the wearer, with a test pattern as
# its video frame (written only into the job's private /dev/shm).
echo "== gizmod: the player in the right hand"
gspec=$run/gizmod.json
printf '{"open": true}\n' >"$gspec"
if [[ "$private_shm" == 1 ]]; then build/tools/gizmod_video --pattern 3; fi
VRSIM_SOCKET=$socket build/gizmod/gizmod --model build/gizmod-assets --spec "$gspec" --key mainjob.pod \
  --out "$run/gizmod-out.json" >"$run/gizmod.log" 2>&1 &
gizmod_pid=$!
# llvmpipe draws a few frames a second at this size: wait for the first ones to be handed off.
for _ in $(seq 600); do grep -qE '"frames": ([3-9]|[1-9][0-9])' "$run/gizmod-out.json" 2>/dev/null && break; sleep 0.1; done
"$vrsim" ctl --socket "$socket" capture mainjob.pod out/gizmod-pod.png >/dev/null

# What the wearer sees of that texture: the right thumbstick lights the wheel's marker, a dump
# holds the texture with the eyes it was drawn from, and gizmod_view puts its face images back on
# the box from each eye, for the video model and then the nano. The dump's paths are fixed too:
# in this job's namespaces they lie in a private /tmp/tzo.
mkdir -p /tmp/tzo
[[ "${TZO_MAIN_JOB_NS:-}" == 1 ]] && mount -t tmpfs -o mode=0755 tmpfs /tmp/tzo 2>/dev/null || true
"$vrsim" ctl --socket "$socket" stick right 0.55 0.4 >/dev/null
gizmod_view_of() {  # gizmod_view_of NAME: dumps the next frame and writes out/NAME-{left,right,pair}.png
  sleep 1
  rm -f /tmp/tzo/gizmod-dump.json
  : >/tmp/tzo/gizmod-dump.req
  for _ in $(seq 300); do [[ ! -e /tmp/tzo/gizmod-dump.req && -e /tmp/tzo/gizmod-dump.json ]] && break; sleep 0.1; done
  build/tools/gizmod_view "$run/gizmod-out.json" /tmp/tzo/gizmod-dump.rgba /tmp/tzo/gizmod-dump.json "out/$1"
}
gizmod_view_of gizmod-view
printf '{"open": true, "model": "nano", "finish": "blue"}\n' >"$gspec.tmp" && mv "$gspec.tmp" "$gspec"
gizmod_view_of gizmod-nano-view
"$vrsim" ctl --socket "$socket" stick right 0 0 >/dev/null

# What the wearer sees, with the whole loop live: vrui, the stand-in of the headset's interface
# process, writes vitrd's layer spec for the interface vrsim shows and gizmod's spec, and places
# both daemons' overlays from their status files as the interface does: the glass behind every
# Steam overlay, the player's box on the right controller. vitrd keeps the room it learnt above.
echo "== the wearer's view, the interface process's stand-in placing both daemons"
VRSIM_SOCKET=$socket build/sim/client/vrui --glass-spec "$run/vitrd.json" --glass-status "$run/wearer-out.json" \
  --player-spec "$gspec" --player-status "$run/gizmod-out.json" --player-key mainjob.pod \
  --glass-on main,floatingfooter,keyboard >"$run/vrui.log" 2>&1 &
vrui_pid=$!
VRSIM_SOCKET=$socket HOME=$run build/vitrd/vitrd --spec "$run/vitrd.json" --fps 8 --feed-hz 8 --key-prefix mainjob-wearer. \
  --out "$run/wearer-out.json" >"$run/wearer.log" 2>&1 &
vitrd_pid=$!
for _ in $(seq 600); do grep -qs "first texture on mainjob-wearer.main" "$run/wearer.log" && break; sleep 0.1; done
for _ in $(seq 100); do grep -q "glass placed" "$run/vrui.log" && grep -q "player placed" "$run/vrui.log" && break; sleep 0.1; done
sleep 3  # a few frames of glass at its place
"$vrsim" ctl --socket "$socket" view left out/wearer-left.png
"$vrsim" ctl --socket "$socket" view right out/wearer-right.png
"$vrsim" ctl --socket "$socket" view pair out/wearer-pair.png --size 640x711
# The page as a viewer sees it, the same moment from its own web server (tests/web's browser).
page_url=$(sed -n 's/^vrsim http //p' "$run/vrsim-look.log" | head -1)
if [[ -n "$page_url" ]] && node scripts/page-picture.mjs "$page_url" out/page.png >"$run/page.log" 2>&1; then
  cat "$run/page.log"
else
  cat "$run/page.log" 2>/dev/null || true
  echo "no picture of the page"
fi
# Closer, where the glass is clearest: the head 0.57 m from the main window, so that its bezel,
# frost and the cards' shadows fill most of the left eye. The camera goes first: a head that jumps
# would have vitrd place a frame filmed before the jump by the pose after it, and learn the
# interface's magenta beside the window (no real head jumps).
"$vrsim" ctl --socket "$socket" camera --absent >/dev/null
"$vrsim" ctl --socket "$socket" head 0.1 1.6 -0.86 0 0 0 >/dev/null
sleep 3  # vitrd draws the glass for the new head
"$vrsim" ctl --socket "$socket" view left out/wearer-glass.png --size 960x720
kill -TERM "$vitrd_pid" "$vrui_pid" 2>/dev/null || true
wait "$vitrd_pid" || true
wait "$vrui_pid" || true
vitrd_pid=
vrui_pid=
grep -E "^(geometry|feed|exit)" "$run/wearer.log"
cat "$run/vrui.log"
echo "the wearer's eyes: out/wearer-left.png, out/wearer-right.png, side by side out/wearer-pair.png"

kill -TERM "$gizmod_pid"
wait "$gizmod_pid" || true
gizmod_pid=
cat "$run/gizmod.log"
echo "gizmod status: $(cat "$run/gizmod-out.json")"
echo "captured overlay texture: out/gizmod-pod.png (GL row order: each face image stands upside down)"
echo "the player as each eye sees it: out/gizmod-view-left.png, out/gizmod-view-right.png (the nano: out/gizmod-nano-view-*.png)"

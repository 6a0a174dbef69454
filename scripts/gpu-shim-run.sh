#!/usr/bin/env bash
# One Mesa tree's run of the device build's daemons behind the DRM shim, against vrsim, in private
# PID and mount namespaces (their fixed paths, /dev/shm/tzo and /tmp/tzo, and the process names
# they look for are this run's own). Prints one "ok"/"FAIL" line per check.
#   scripts/gpu-shim-run.sh MESA_TREE FD_GPU_ID OUT_DIR
# Uses build-shim-device (the daemons), build-sdk (vrsim, the runtime module the SDK loads).
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 3 && -d "$1/lib" ]] || { echo "usage: $0 MESA_TREE FD_GPU_ID OUT_DIR" >&2; exit 2; }
if [[ "${TZO_SHIM_NS:-}" != 1 ]]; then
  ns=(unshare --pid --fork --mount-proc --mount)
  [[ $(id -u) -eq 0 ]] || ns=(unshare --user --map-root-user --pid --fork --mount-proc --mount)
  exec "${ns[@]}" env TZO_SHIM_NS=1 "$0" "$@"
fi
tree=$(cd "$1" && pwd)
gpu=$2
mkdir -p "$3"
run=$(cd "$3" && pwd)
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mkdir -p /tmp/tzo
mount -t tmpfs -o mode=0755 tmpfs /tmp/tzo
export HOME=$run
device=$PWD/build-shim-device
vrsim=$PWD/build-sdk/sim/vrsim/vrsim
socket=$run/vrsim.sock

failures=0
check() {  # check ok|FAIL WHAT
  [[ $1 == ok ]] || failures=$((failures + 1))
  printf '%-4s %s\n' "$1" "$2"
}
ctl() { "$vrsim" ctl --socket "$socket" "$@"; }
# A number out of vrsim's JSON answer: json EXPR (Python over `j`), reading standard input.
json() { python3 -c "import json, sys; j = json.load(sys.stdin); print($1)"; }
wait_for() {  # wait_for SECONDS COMMAND...: true once COMMAND succeeds
  local end=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [[ $(date +%s) -lt $end ]] || return 1
    sleep 0.2
  done
}
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT

"$vrsim" run --socket "$socket" >"$run/vrsim.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q "vrsim ready" "$run/vrsim.log" || { check FAIL "vrsim did not start"; exit 1; }
ctl dashboard on >/dev/null
eval "$("$vrsim" env --socket "$socket")"
steam_overlays=$(ctl state | json 'j["overlays"]')

# The daemon's environment: this Mesa, its shim in front of the render node, no shader cache (every
# program is compiled in this run), the GL debug callback.
shim_env=(env LD_LIBRARY_PATH="$tree/lib" LD_PRELOAD="$tree/lib/libfreedreno_noop_drm_shim.so"
  LIBGL_DRIVERS_PATH="$tree/lib/dri" FD_GPU_ID="$gpu" MESA_SHADER_CACHE_DISABLE=true TZO_GL_DEBUG=1)

submits() {  # submits PREFIX: the fewest submissions of any overlay whose key starts with PREFIX
  ctl overlays | json "min([o['submits'] for o in j['overlays'] if o['key'].startswith('$1')] or [0])"
}
overlay_count() { ctl overlays | json "len([o for o in j['overlays'] if o['key'].startswith('$1')])"; }
held() { ctl state | json "sum(c['buffers'] for c in j['clients'] if c['pid'] == $1)"; }
enough_submits() { [[ $(submits "$1") -ge $2 ]]; }
held_at_most() { [[ $(held "$1") -le $2 ]]; }

# Lines that mean a step of the GPU work failed, whatever the daemon did next.
faults() {
  grep -E '^gl error: |incomplete|failed|DRM_SHIM|Unknown DRM_IOCTL|unhandled|eglCreateImage|gbm_bo_|EGL_BAD|abort' "$1" |
    grep -v 'feed' || true
}

# daemon NAME PREFIX SURFACES COMMAND...: starts it, waits for every surface's frames, resizes the
# main surface when it follows $run/surfaces.json (the old ring must be released), stops it with
# SIGTERM.
daemon() {
  local name=$1 prefix=$2 surfaces=$3 log=$run/$1.log
  shift 3
  "${shim_env[@]}" "$@" >"$log" 2>&1 &
  local pid=$!
  pids+=($pid)
  if wait_for 120 enough_submits "$prefix" 10 && [[ $(overlay_count "$prefix") -ge $surfaces ]]; then
    check ok "$name: $(overlay_count "$prefix") overlays, $(submits "$prefix")+ frames submitted to each"
  else
    check FAIL "$name: frames submitted (overlays $(overlay_count "$prefix"), fewest submits $(submits "$prefix"))"
  fi
  local before
  before=$(held "$pid")
  if [[ $name == vitrd-surfaces ]]; then
    # A new texture size gives the surface a new ring of targets; the old one is retired.
    sed 's/"seq": 1,/"seq": 2,/; s/"texW": 1920, "texH": 1080/"texW": 1600, "texH": 900/' \
      "$PWD/tests/gpu-shim/surfaces.json" >"$run/surfaces.json.tmp"
    mv "$run/surfaces.json.tmp" "$run/surfaces.json"
    local base
    base=$(submits "$prefix")
    if wait_for 60 grep -q 'layout main -> valve.steam.gamepadui.main 1200x' "$log" &&
      wait_for 60 enough_submits "$prefix" $((base + 10)) && wait_for 10 held_at_most "$pid" "$before"; then
      check ok "$name: after a resize, frames go on and the old ring is released (buffers held $before, then $(held "$pid"))"
    else
      check FAIL "$name: resize (buffers held $before, then $(held "$pid"); submits $base, then $(submits "$prefix"))"
    fi
  else
    [[ $before -ge 1 ]] && check ok "$name: $before targets imported" || check FAIL "$name: no targets imported"
  fi
  kill -TERM "$pid" 2>/dev/null || true
  local rc=0
  if wait_for 15 bash -c "! kill -0 $pid 2>/dev/null"; then
    wait "$pid" || rc=$?
  else
    kill -KILL "$pid" 2>/dev/null || true
    rc=timeout
  fi
  local bad
  bad=$(faults "$log")
  if [[ $rc == 0 && -z $bad ]]; then
    check ok "$name: exit 0 on SIGTERM, no GL error or failed step ($(grep -m1 '^GL \|^gizmod: FD\|^MSAA' "$log" || true))"
  else
    check FAIL "$name: exit $rc; $(head -5 <<<"$bad")"
    tail -20 "$log" | sed 's/^/     /'
  fi
  if wait_for 5 test "$(overlay_count "$prefix")" -eq 0; then
    check ok "$name: none of its overlays or buffers left"
  else
    check FAIL "$name: $(overlay_count "$prefix") overlays left"
  fi
}

daemon vitrd-demo demo. 1 "$device/vitrd/vitrd" --demo --no-feed --key-prefix demo. --out "$run/demo-out.json"
cp tests/gpu-shim/surfaces.json "$run/surfaces.json"
daemon vitrd-surfaces spec. 3 "$device/vitrd/vitrd" --spec "$run/surfaces.json" --no-feed \
  --key-prefix spec. --out "$run/spec-out.json"
printf '{"open": true}\n' >"$run/gizmod.json"
daemon gizmod gizmod 1 "$device/gizmod/gizmod" --model "$device/gizmod-assets" --spec "$run/gizmod.json" \
  --out "$run/gizmod-out.json"

state=$(ctl state)
left=$(json 'str(j["buffers"]) + " " + str(j["overlays"])' <<<"$state")
# vrsim's own processes (vrserver, vrcompositor) and this script's are all that may remain.
others=$(ps -eo pid=,comm= | awk -v me=$$ '$1 != 1 && $1 != me && $2 !~ /^(vrsim|vrserver|vrcompositor|ps|awk|bash)$/')
if [[ $left == "0 $steam_overlays" && -z $others ]]; then
  check ok "nothing left: no buffer, only Steam's $steam_overlays overlays, no other process"
else
  check FAIL "left behind: (buffers, overlays) $left; processes: $others"
fi
[[ $failures -eq 0 ]]

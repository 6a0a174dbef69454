#!/usr/bin/env bash
# Soak: the daemons under churn for a bounded time, supervised as the service units supervise them.
#   tests/soak/soak.sh BUILD_DIR MINUTES [MODEL_DIR]
# vrsim runs the whole gamepad interface. Two vitrd run beside each other: one on the built-in demo
# spec, one following a spec file that is rewritten several times a second (by rename and in place;
# surfaces and slabs come and go; now and then a document that is refused). gizmod runs too when
# the build has it and a model directory is given (or found in the build): its spec is opened and
# closed, its scale changed and video frames written at 30 Hz. Meanwhile the dashboard toggles,
# overlay creations and submissions fail, SIGUSR1 dumps, SIGUSR2 loses every overlay, and half-way
# the compositor is killed and the runtime restarted.
# A daemon that ends with 75 ("try again later") is restarted after a second; any other end that the
# soak did not ask for fails it, and so does a 75 while the runtime was there (the overlay faults
# are spaced so that they never add up to a daemon's giving up). After a warm-up, each process's resident memory and descriptor
# count must stay within a bound of what it had then; every status file must be valid JSON whenever
# it is read. The figures are printed so that one run can be compared with the next.
set -uo pipefail
cd "$(dirname "$0")/../.."
[[ "${TZO_ISOLATED:-}" == 1 ]] || exec tests/vitrd/isolate.sh "$0" "$@"
build=$(cd "${1:?usage: soak.sh BUILD_DIR MINUTES [MODEL_DIR]}" && pwd)
minutes=${2:?usage: soak.sh BUILD_DIR MINUTES [MODEL_DIR]}
model=${3:-}
vrsim=$build/sim/vrsim/vrsim
vitrd=$build/vitrd/vitrd
gizmod=$build/gizmod/gizmod
video_writer=$build/tools/gizmod_video
[[ -z "$model" && -d $build/gizmod-assets ]] && model=$build/gizmod-assets
duration=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
[[ $duration -ge 20 ]] || { echo "soak: at least a third of a minute, not $minutes" >&2; exit 2; }
warmup=$((duration / 10 > 60 ? 60 : duration / 10 > 10 ? duration / 10 : 10))
# Memory: after its warm-up a process may swing (a dump's buffers, targets recreated after a lost
# overlay), but the peak of the second half of its samples must not lie more than trend_kb above the
# peak of the first half (a leak keeps growing), and no peak more than rss_bound_kb above the base.
trend_kb=$((8 * 1024))
rss_bound_kb=$((64 * 1024))
# gizmod's render targets (a ring of three and a 4x multisampled framebuffer) follow the layout in
# force, and on llvmpipe they and the rasteriser's memory for drawing a frame of that size live in
# its own heap, handed back at every re-layout and taken again by the next frames: its resident
# size swings by some 130 MB between a re-layout and the frames after it, without growing.
# The halves of its life see different layouts, so its trend bound is that swing too.
gizmod_rss_bound_kb=$((192 * 1024))
gizmod_trend_kb=$((64 * 1024))
fd_bound=8  # descriptors left open at the end beyond those after the warm-up
# vrsim holds a socket and a state page per connected application, and a ctl command's connection
# while it is served: its count at any moment follows who is connected.
vrsim_fd_bound=16

run=$(mktemp -d /tmp/tzo-soak.XXXXXX)
socket=$run/vrsim.sock
export VRSIM_SOCKET=$socket
mkdir -p "$run/logs"
failures=()
fail() { failures+=("$*"); echo "soak: FAIL $*"; }
ctl() { timeout 5 "$vrsim" ctl --socket "$socket" "$@" >/dev/null 2>&1; }
now() { date +%s; }

# ---- the runtime -----------------------------------------------------------------------------
vrsim_pid=
start_vrsim() {
  "$vrsim" run --scene sim/vrsim/scenes/gamepadui.json --socket "$socket" >>"$run/logs/vrsim.log" 2>&1 &
  vrsim_pid=$!
  for _ in $(seq 200); do
    [[ $(grep -c "vrsim ready" "$run/logs/vrsim.log") -ge $1 ]] && break
    sleep 0.05
  done
  ctl dashboard on
}

# ---- supervision -----------------------------------------------------------------------------
# Each daemon has a name, a command line and a state: its pid, the restarts it had, whether the soak
# is stopping it.
declare -A cmd pid restarts exits
names=()
start() {  # start NAME
  local name=$1
  # The background shell becomes the daemon, so that signals reach the daemon itself.
  { eval "exec ${cmd[$name]}"; } >>"$run/logs/$name.log" 2>&1 &
  pid[$name]=$!
}
supervise() {  # one look at every daemon: restart what asked to be restarted
  local name code
  for name in "${names[@]}"; do
    kill -0 "${pid[$name]}" 2>/dev/null && continue
    wait "${pid[$name]}"
    code=$?
    exits[$name]+="$code "
    if [[ $code -eq 75 ]]; then
      restarts[$name]=$((restarts[$name] + 1))
      local t
      t=$(now)
      if ((outage_from < 0 || t < outage_from || t > outage_to)); then
        fail "$name ended with 75 while SteamVR was there (see $name.log)"
        tail -5 "$run/logs/$name.log"
      fi
      sleep 1
      start "$name"
    else
      fail "$name ended with exit $code, which is not 'try again later' (see $name.log)"
      tail -5 "$run/logs/$name.log"
      start "$name"
    fi
  done
}

spec=$run/spec.json
names+=(vitrd-demo vitrd-spec)
cmd[vitrd-demo]="'$vitrd' --demo --no-feed --key-prefix soakdemo. --out '$run/demo-out.json'"
cmd[vitrd-spec]="'$vitrd' --spec '$spec' --no-feed --key-prefix soakspec. --out '$run/spec-out.json'"
status_files=("$run/demo-out.json" "$run/spec-out.json")
with_gizmod=0
if [[ -x "$gizmod" && -n "$model" && -d "$model" ]]; then
  with_gizmod=1
  names+=(gizmod)
  cmd[gizmod]="'$gizmod' --model '$model' --out '$run/gizmod-out.json'"
  status_files+=("$run/gizmod-out.json")
fi
for name in "${names[@]}"; do restarts[$name]=0; exits[$name]=; done

# ---- churn -----------------------------------------------------------------------------------
# A spec with 1 to 3 surfaces of 0 to 6 slabs each; every 25th document is not JSON.
write_spec() {  # write_spec SEQ
  local seq=$1
  local surfaces=$((seq % 3 + 1)) s k text
  if [[ $((seq % 25)) -eq 0 ]]; then
    text="{\"seq\": $seq, \"surfaces\": ["
  else
    text="{\"seq\": $seq, \"dial\": 0.$((seq % 10)), \"surfaces\": ["
    for ((s = 0; s < surfaces; s++)); do
      ((s > 0)) && text+=", "
      text+="{\"name\": \"s$s\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": $((320 + 32 * s)),"
      text+=" \"texH\": 180, \"radius\": 16, \"material\": \"window\", \"visible\": true, \"slabs\": ["
      for ((k = 0; k < (seq + s) % 7; k++)); do
        ((k > 0)) && text+=", "
        text+="{\"id\": \"b$k\", \"w\": $((40 + 5 * k)), \"h\": 20, \"r\": 10, \"material\": \"liquid\","
        text+=" \"x\": $((10 + 45 * k)), \"y\": $((20 + 7 * k)), \"dz\": 0.01}"
      done
      text+="]}"
    done
    text+="]}"
  fi
  if [[ $((seq % 2)) -eq 0 ]]; then
    printf '%s\n' "$text" >"$spec.tmp" && mv "$spec.tmp" "$spec"  # a finished file moved over it
  else
    printf '%s\n' "$text" >"$spec"  # rewritten in place
  fi
}

gizmod_spec=/dev/shm/tzo/gizmod.json
gizmod_churn() {  # gizmod_churn STEP: open and close, change the scale
  local step=$1
  mkdir -p /dev/shm/tzo
  if [[ $((step % 10)) -lt 7 ]]; then
    printf '{"open": true, "scale": 1.%s, "nanoScale": 1.%s, "model": "%s"}\n' $((step % 4)) $((step % 3)) "$([[ $((step % 20)) -lt 10 ]] && echo video || echo nano)" >"$gizmod_spec.tmp"
  else
    printf '{"open": false}\n' >"$gizmod_spec.tmp"
  fi
  mv "$gizmod_spec.tmp" "$gizmod_spec"
}

# ---- sampling --------------------------------------------------------------------------------
declare -A base_rss base_fd peak_rss peak_fd last_rss last_fd first_seen after_rss
invalid_json=0
json_reads=0
sample() {  # memory and descriptors of every process, and the status files
  local name p rss fds key
  for name in "${names[@]}" vrsim; do
    if [[ $name == vrsim ]]; then p=$vrsim_pid; else p=${pid[$name]}; fi
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null) || continue
    [[ -n "$rss" ]] || continue
    fds=$(ls "/proc/$p/fd" 2>/dev/null | grep -c '')
    key=$name:$p
    first_seen[$key]=${first_seen[$key]:-$(now)}
    last_rss[$key]=$rss
    last_fd[$key]=$fds
    [[ ${peak_rss[$key]:-0} -lt $rss ]] && peak_rss[$key]=$rss
    [[ ${peak_fd[$key]:-0} -lt $fds ]] && peak_fd[$key]=$fds
    # Each process's own warm-up: a daemon restarted late in the run gets its baseline later.
    if [[ -z "${base_rss[$key]:-}" && $(($(now) - first_seen[$key])) -ge $warmup ]]; then
      base_rss[$key]=$rss
      base_fd[$key]=$fds
    fi
    [[ -n "${base_rss[$key]:-}" ]] && after_rss[$key]+="$rss "
  done
  local file
  for file in "${status_files[@]}"; do
    [[ -f "$file" ]] || continue
    json_reads=$((json_reads + 1))
    if ! python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$file" 2>/dev/null; then
      invalid_json=$((invalid_json + 1))
      cp "$file" "$run/logs/invalid-$(basename "$file").$invalid_json"
    fi
  done
}

cleanup() {
  for name in "${names[@]}"; do kill "${pid[$name]:-}" 2>/dev/null; done
  kill "$vrsim_pid" 2>/dev/null
  kill "${writer_pid:-}" 2>/dev/null
  wait 2>/dev/null
  [[ ${#failures[@]} -eq 0 ]] && rm -rf "$run"
}
trap cleanup EXIT

# ---- the run ---------------------------------------------------------------------------------
start_vrsim 1
write_spec 1
for name in "${names[@]}"; do start "$name"; done
writer_pid=
if [[ $with_gizmod -eq 1 && -x "$video_writer" ]]; then
  "$video_writer" --count 0 --interval 33 >"$run/logs/video.log" 2>&1 &
  writer_pid=$!
fi

began=$(now)
docs=1
tick=0
killed_compositor=0
# An overlay fault every 16 s, so that no 30 s holds the three losses after which a daemon gives up
# with 75: any restart outside the runtime's outage is then a fault of the daemon.
faults=(fail-submit fail-create vanish usr2)
outage_from=-1
outage_to=-1
while (($(now) - began < duration)); do
  elapsed=$(($(now) - began))
  # Five spec documents a second.
  for _ in 1 2 3 4 5; do
    docs=$((docs + 1))
    write_spec "$docs"
    sleep 0.2
  done
  tick=$((tick + 1))
  [[ $with_gizmod -eq 1 ]] && gizmod_churn "$tick"
  event=
  if ((tick % 4 == 0)); then
    if (((tick / 4) % 2)); then event=dashboard-on; else event=dashboard-off; fi
  fi
  ((tick % 7 == 3)) && event=usr1
  ((tick % 16 == 8)) && event=${faults[$(((tick / 16) % ${#faults[@]}))]}
  case $event in
    dashboard-off) ctl dashboard off ;;
    dashboard-on) ctl dashboard on ;;
    fail-submit) ctl fail submit VROverlayError_InvalidHandle 3 ;;
    fail-create) ctl fail create KeyInUse 1 ;;
    usr1) kill -USR1 "${pid[vitrd-demo]}" "${pid[vitrd-spec]}" 2>/dev/null ;;
    usr2) kill -USR2 "${pid[vitrd-spec]}" 2>/dev/null ;;
    vanish) ctl vanish soakdemo.main ;;
  esac
  # Half-way, SteamVR goes away and comes back: the daemons end with 75 and are restarted.
  if [[ $killed_compositor -eq 0 && $elapsed -ge $((duration / 2)) ]]; then
    killed_compositor=1
    outage_from=$(now)
    ctl kill-compositor
    sleep 2
    ctl stop || kill "$vrsim_pid" 2>/dev/null
    wait "$vrsim_pid" 2>/dev/null
    start_vrsim 2
    outage_to=$(($(now) + 10))  # the daemons' retries after it come within seconds
  fi
  supervise
  sample
done

# ---- the end ---------------------------------------------------------------------------------
sample
for name in "${names[@]}"; do
  kill -TERM "${pid[$name]}" 2>/dev/null
done
for name in "${names[@]}"; do
  wait "${pid[$name]}"
  code=$?
  [[ $code -eq 0 ]] || fail "$name ended with exit $code on SIGTERM"
done
for file in "${status_files[@]}"; do
  grep -q '"exiting": true\|"ok": false' "$file" 2>/dev/null || fail "$(basename "$file") has no final write"
done
[[ $invalid_json -eq 0 ]] || fail "$invalid_json of $json_reads status file reads were not valid JSON"
[[ $killed_compositor -eq 1 ]] || fail "the run was too short to kill the compositor"

echo "soak: $minutes min, $docs spec documents ($((docs / 25)) refusable), $json_reads status reads, $invalid_json invalid"
printf 'soak: %-28s %10s %10s %10s %10s %10s %6s %6s %6s\n' process base_kB early_kB late_kB peak_kB final_kB \
  fd0 fdmax fdend
for key in $(printf '%s\n' "${!last_rss[@]}" | sort); do
  base=${base_rss[$key]:-}
  # The peaks of the first and the second half of the samples after the warm-up.
  read -r -a kept <<<"${after_rss[$key]:-}"
  early=0
  late=0
  for ((i = 0; i < ${#kept[@]}; i++)); do
    if ((i < ${#kept[@]} / 2)); then ((kept[i] > early)) && early=${kept[i]}; else ((kept[i] > late)) && late=${kept[i]}; fi
  done
  printf 'soak: %-28s %10s %10s %10s %10s %10s %6s %6s %6s\n' "$key" "${base:--}" "$early" "$late" \
    "${peak_rss[$key]}" "${last_rss[$key]}" "${base_fd[$key]:--}" "${peak_fd[$key]}" "${last_fd[$key]}"
  [[ -n "$base" ]] || continue
  bound=$rss_bound_kb
  trend=$trend_kb
  [[ $key == gizmod:* ]] && bound=$gizmod_rss_bound_kb && trend=$gizmod_trend_kb
  ((peak_rss[$key] - base > bound)) &&
    fail "$key grew by $((peak_rss[$key] - base)) kB after the warm-up (bound $bound kB)"
  ((early > 0 && late - early > trend)) &&
    fail "$key kept growing: its late peak is $((late - early)) kB above its early one (bound $trend kB)"
  # Descriptors come and go with connections: what counts is what is still open at the end.
  fds_allowed=$fd_bound
  [[ $key == vrsim:* ]] && fds_allowed=$vrsim_fd_bound
  ((last_fd[$key] - base_fd[$key] > fds_allowed)) &&
    fail "$key ended with $((last_fd[$key] - base_fd[$key])) more descriptors than after its warm-up (bound $fds_allowed)"
done
for name in "${names[@]}"; do
  frames=$(grep -o '"frames": [0-9]*' "$run/${name#vitrd-}-out.json" 2>/dev/null | grep -o '[0-9]*$')
  refused=$(grep -c "keeping the previous spec" "$run/logs/$name.log")
  echo "soak: $name restarts ${restarts[$name]} (exits: ${exits[$name]:-none}), last frames ${frames:-?}, refused specs $refused"
done
if [[ ${#failures[@]} -gt 0 ]]; then
  echo "soak: ${#failures[@]} failures; logs in $run/logs"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"

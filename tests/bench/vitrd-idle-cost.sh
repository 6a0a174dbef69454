#!/usr/bin/env bash
# Benchmark: what an idle vitrd costs, with its default options and the camera feed (TZO_IDLE_FLAGS
# adds flags, e.g. --no-feed). With the dashboard hidden and nothing changing, the CPU time
# it uses (from /proc/<pid>/stat, and to the nanosecond from each thread's schedstat) as a share of
# one core, next to a bare C loop that only calls nanosleep for 10 ms per turn (the floor of this
# machine's timer wake-ups; an interpreted loop costs more per turn and so would flatter vitrd),
# over a window of a whole number of feed shot periods (--idle-hz, 0.2 unless TZO_IDLE_FLAGS sets
# it), at least 10 s, so that every window holds as many shots, with the share of each kind of
# thread (main, capture, llvmpipe, other); then how soon a head move made
# while hidden is drawn once the dashboard shows. Also what vrsim spends serving it meanwhile. It runs in private PID and mount
# namespaces (tests/vitrd/isolate.sh), so that the vrserver vitrd watches is this one and not some
# other on the machine. Usage: tests/bench/vitrd-idle-cost.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ "${TZO_ISOLATED:-}" == 1 ]] || exec tests/vitrd/isolate.sh "$0" "$@"
build=${1:-build}
vrsim=$build/sim/vrsim/vrsim
vitrd=$build/vitrd/vitrd
run=$(mktemp -d /tmp/tzo-idle-bench.XXXXXX)
socket=$run/vrsim.sock
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
ctl() { "$vrsim" ctl --socket "$socket" "$@"; }
submits() { ctl overlays | grep -o '"key": "idlebench.main"[^}]*"submits": [0-9]*' | grep -o '[0-9]*$'; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Run time of every thread of the process (the capture thread and the driver's included).
runns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {print s}'; }
now() { date +%s%N; }
# Run time of each of the process's threads by kind, "kind ns" per line: the main thread, the
# feed's capture thread, llvmpipe's workers, and the rest (the driver's and the runtime client's).
threadns() {
  for t in /proc/"$1"/task/*; do
    local comm kind
    comm=$(cat "$t/comm" 2>/dev/null) || continue
    case "$comm" in
      vitrd-capture) kind=capture ;;
      llvmpipe-*) kind=llvmpipe ;;
      *) kind=other ;;
    esac
    [[ ${t##*/} == "$1" ]] && kind=main
    echo "$kind $(awk '{print $1}' "$t/schedstat" 2>/dev/null || echo 0)"
  done | awk '{s[$1] += $2} END {for (k in s) print k, s[k]}'
}

"$vrsim" run --socket "$socket" >"$run/vrsim.log" 2>&1 &
spid=$!
pids+=("$spid")
for _ in $(seq 100); do grep -q "vrsim ready" "$run/vrsim.log" && break; sleep 0.05; done
ctl dashboard off >/dev/null

# shellcheck disable=SC2086
VRSIM_SOCKET=$socket "$vitrd" --demo ${TZO_IDLE_FLAGS:-} --key-prefix idlebench. --out "$run/out.json" \
  >"$run/vitrd.log" 2>&1 &
vpid=$!
pids+=("$vpid")
for _ in $(seq 200); do grep -q "first texture on" "$run/vitrd.log" && break; sleep 0.05; done
sleep 2  # the first application of the spec is drawn once; let it settle

cat >"$run/floor.c" <<'EOF'
#include <time.h>
int main(void) {
  struct timespec turn = {0, 10000000};
  for (;;) nanosleep(&turn, 0);
}
EOF
cc -O2 -o "$run/floor" "$run/floor.c"
"$run/floor" &
floor=$!
pids+=("$floor")
sleep 0.5

# The window: whole shot periods (none with --no-feed or --idle-hz 0), at least 10 s.
window=$(awk -v flags=" ${TZO_IDLE_FLAGS:-} " 'BEGIN {
  hz = 0.2
  n = split(flags, f, " ")
  for (i = 1; i < n; ++i) if (f[i] == "--idle-hz") hz = f[i + 1] + 0
  for (i = 1; i <= n; ++i) if (f[i] == "--no-feed") hz = 0
  if (hz <= 0) { print 10; exit }
  period = 1 / hz
  k = int(10 / period); if (k * period < 10) ++k
  printf "%.3f", k * period
}')

hz=$(getconf CLK_TCK)
t0=$(now); k0=$(ticks "$vpid"); r0=$(runns "$vpid"); f0=$(runns "$floor"); v0=$(runns "$spid"); s0=$(submits)
threadns "$vpid" >"$run/threads0"
sleep "$window"
t1=$(now); k1=$(ticks "$vpid"); r1=$(runns "$vpid"); f1=$(runns "$floor"); v1=$(runns "$spid"); s1=$(submits)
threadns "$vpid" >"$run/threads1"
kill "$floor"
awk -v k="$((k1 - k0))" -v hz="$hz" -v r="$((r1 - r0))" -v f="$((f1 - f0))" -v t="$((t1 - t0))" \
    -v s="$((s1 - s0))" -v v="$((v1 - v0))" 'BEGIN {
  printf "idle cost: %.2f %% of one core over %.1f s (stat: %d ticks; schedstat: %.2f %%); %d textures submitted\n",
         100 * k / hz / (t / 1e9), t / 1e9, k, 100 * r / t, s
  printf "floor: a bare C loop sleeping 10 ms per turn costs %.2f %% here\n", 100 * f / t
  printf "FIGURE idle vitrd / C 10 ms nanosleep loop = %.2f (goal <= 1.5)\n", r / f
  printf "vrsim (vrserver) meanwhile: %.2f %% of one core\n", 100 * v / t
}'
# Where vitrd's share went, by thread (a thread that ended in the window is not counted).
awk -v t="$((t1 - t0))" 'NR == FNR {a[$1] = $2; next} {d[$1] = $2 - a[$1]}
  END {
    line = "by thread:"
    n = split("main capture llvmpipe other", kinds, " ")
    for (i = 1; i <= n; ++i) if (kinds[i] in d) line = line sprintf(" %s %.2f %%", kinds[i], 100 * d[kinds[i]] / t)
    print line " of one core"
  }' "$run/threads0" "$run/threads1"

# A head move while hidden is not drawn; showing the dashboard draws it on the next iteration.
ctl head 0.05 1.6 0 >/dev/null
sleep 0.5
base=$(submits)
start=$(now)
ctl dashboard on >/dev/null
shown=$(now)
while [[ $(submits) -le $base ]]; do
  (( $(now) - start > 3000000000 )) && { echo "dashboard change not drawn within 3 s"; exit 1; }
done
end=$(now)
echo "dashboard shown -> pending change drawn and submitted within $(( (end - shown) / 1000000 )) ms" \
     "of the vrsim ctl command's return (the command itself took $(( (shown - start) / 1000000 )) ms)"

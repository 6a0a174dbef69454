#!/usr/bin/env bash
# Benchmark: what an idle vitrd costs. With the dashboard hidden and nothing changing, the CPU time
# it uses over 10 s (from /proc/<pid>/stat), as a share of one core; then how soon a head move made
# while hidden is drawn once the dashboard shows. Usage: tests/bench/vitrd-idle-cost.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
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
submits() { ctl overlays | python3 -c 'import json,sys; print(sum(o.get("submits",0) for o in json.load(sys.stdin)["overlays"] if o["key"].startswith("idlebench.")))'; }

"$vrsim" run --socket "$socket" >"$run/vrsim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "vrsim ready" "$run/vrsim.log" && break; sleep 0.05; done
ctl dashboard off >/dev/null

VRSIM_SOCKET=$socket "$vitrd" --demo --no-feed --key-prefix idlebench. --out "$run/out.json" \
  >"$run/vitrd.log" 2>&1 &
vpid=$!
pids+=("$vpid")
for _ in $(seq 200); do grep -q "created overlay" "$run/vitrd.log" && break; sleep 0.05; done
sleep 2  # the first application of the spec is drawn once; let it settle

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks "$vpid")
frames_before=$(submits)
t0=$(date +%s.%N)
sleep 10
after=$(ticks "$vpid")
t1=$(date +%s.%N)
frames_after=$(submits)
python3 - "$before" "$after" "$hz" "$t0" "$t1" "$frames_before" "$frames_after" <<'PY'
import sys
b, a, hz, t0, t1, f0, f1 = map(float, sys.argv[1:])
print(f"idle cost: {100 * (a - b) / hz / (t1 - t0):.2f} % of one core over {t1 - t0:.1f} s "
      f"(dashboard hidden, nothing changing; {int(f1 - f0)} textures submitted)")
PY

# A head move while hidden is not drawn; showing the dashboard draws it on the next iteration.
ctl head 0.05 1.6 0 >/dev/null
sleep 0.5
base=$(submits)
start=$(date +%s%N)
ctl dashboard on >/dev/null
while [[ $(submits) -le $base ]]; do
  (( $(date +%s%N) - start > 3000000000 )) && { echo "dashboard change not drawn within 3 s"; exit 1; }
done
end=$(date +%s%N)
echo "dashboard shown -> pending change drawn and submitted after $(( (end - start) / 1000000 )) ms (incl. the vrsim ctl round trips)"

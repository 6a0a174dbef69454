#!/usr/bin/env bash
# The main job on a machine without a headset: builds, then runs what the daemons can do so far.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
build/vitrd/vitrd --help

# The simulated headset: start vrsim on a private socket, show its state and overlays, stop it.
sim_dir=$(mktemp -d)
build/sim/vrsim/vrsim run --socket "$sim_dir/vrsim.sock" > "$sim_dir/vrsim.log" &
for _ in $(seq 50); do grep -q "^vrsim ready" "$sim_dir/vrsim.log" && break; sleep 0.1; done
build/sim/vrsim/vrsim ctl --socket "$sim_dir/vrsim.sock" state
build/sim/vrsim/vrsim ctl --socket "$sim_dir/vrsim.sock" overlays
build/sim/vrsim/vrsim ctl --socket "$sim_dir/vrsim.sock" stop
wait
rm -rf "$sim_dir"

#!/usr/bin/env bash
# The pixels each program is drawn over in one frame of vitrd's demo spec at the headset's texture
# size (--scale 0.75: 1440 x 1632), or of another spec: the sim build's vitrd with --once on
# llvmpipe, tools/draw_census preloaded, against vrsim in private namespaces.
#   scripts/glass-census.sh BUILD_DIR OUT_FILE [SPEC_FILE]
# OUT_FILE gets draw_census's lines (src=HASH draws=N pixels=N), joined with tools/shader_stats'
# figures by scripts/glass_cost.py.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -ge 2 && -x "$1/vitrd/vitrd" ]] || { echo "usage: $0 BUILD_DIR OUT_FILE [SPEC_FILE]" >&2; exit 2; }
if [[ "${TZO_CENSUS_NS:-}" != 1 ]]; then
  ns=(unshare --pid --fork --mount-proc --mount)
  [[ $(id -u) -eq 0 ]] || ns=(unshare --user --map-root-user --pid --fork --mount-proc --mount)
  exec "${ns[@]}" env TZO_CENSUS_NS=1 "$0" "$@"
fi
build=$(cd "$1" && pwd)
out=$(realpath "$2")
spec=()
[[ -n ${3:-} ]] && spec=(--spec "$(realpath "$3")") || spec=(--demo)
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mkdir -p /tmp/tzo
mount -t tmpfs -o mode=0755 tmpfs /tmp/tzo
run=$(mktemp -d /tmp/tzo/census.XXXXXX)
export HOME=$run LIBGL_ALWAYS_SOFTWARE=1 VRSIM_SOCKET=$run/vrsim.sock
"$build/sim/vrsim/vrsim" run --socket "$VRSIM_SOCKET" >"$run/vrsim.log" 2>&1 &
vrsim=$!
trap 'kill "$vrsim" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
for _ in $(seq 200); do grep -q "vrsim ready" "$run/vrsim.log" && break; sleep 0.05; done
"$build/sim/vrsim/vrsim" ctl dashboard on >/dev/null
TZO_DRAW_CENSUS=$out LD_PRELOAD="$build/tools/draw_census.so" "$build/vitrd/vitrd" "${spec[@]}" --once \
  --test-backdrop room --warmup 0 --scale 0.75 --out "$run/out.json" >"$run/vitrd.log" 2>&1 ||
  { tail -20 "$run/vitrd.log" >&2; exit 1; }
[[ -s $out ]] || { echo "glass-census: no draw was counted" >&2; exit 1; }

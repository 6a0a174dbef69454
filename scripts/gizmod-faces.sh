#!/usr/bin/env bash
# Pictures of both players as gizmod draws them: scripts/gizmod-faces.sh [BUILD_DIR [OUT_DIR]]
# Starts vrsim and gizmod on the generated assets with the device standing 0.3 m ahead of the
# wearer, a little turned, and writes the left eye's front image of each model and finish asked for
# (GIZMOD_LOOKS, default "video:black video:white nano:silver nano:blue") as OUT_DIR/gizmod-MODEL-FINISH.png.
# Runs in private PID and mount namespaces, so the fixed dump paths and any gizmod or vrsim already
# running on the machine are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-out}")
if [[ "${TZO_FACES_NS:-}" != 1 ]]; then
  user=()
  [[ $(id -u) -eq 0 ]] || user=(--user --map-root-user)
  exec unshare "${user[@]}" --pid --fork --mount-proc --mount --propagation private \
    env TZO_FACES_NS=1 "$0" "$build" "$out"
fi
mkdir -p "$out" /tmp/tzo
mount -t tmpfs -o mode=0755 tmpfs /tmp/tzo
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
run=/dev/shm/faces
mkdir -p "$run" /dev/shm/tzo
vrsim=$build/sim/vrsim/vrsim
"$vrsim" run --socket "$run/vrsim.sock" >"$run/vrsim.log" 2>&1 &
for _ in $(seq 100); do grep -q "vrsim ready" "$run/vrsim.log" && break; sleep 0.05; done
"$vrsim" ctl --socket "$run/vrsim.sock" dashboard on >/dev/null
export VRSIM_SOCKET=$run/vrsim.sock

spec() {  # MODEL FINISH: the device 0.3 m ahead of the eyes, turned 12 degrees to the left
  printf '{"open": true, "model": "%s", "finish": "%s", "world": {"rot": [0.9945, 0.0, -0.1045, 0.0], "centre": [0, 1.6, -0.3]}}\n' "$1" "$2" >"$run/spec.tmp"
  mv "$run/spec.tmp" "$run/gizmod.json"
}
spec video black
"$build/gizmod/gizmod" --model "$build/gizmod-assets" --spec "$run/gizmod.json" --out "$run/out.json" \
  --orphan-ok >"$run/gizmod.log" 2>&1 &
gizmod_pid=$!
trap 'kill $gizmod_pid 2>/dev/null; "$vrsim" ctl --socket "$run/vrsim.sock" stop >/dev/null 2>&1 || true' EXIT
for look in ${GIZMOD_LOOKS:-video:black video:white nano:silver nano:blue}; do
  model=${look%%:*} finish=${look#*:}
  spec "$model" "$finish"
  sleep 1  # a few frames with the new spec
  rm -f /tmp/tzo/gizmod-dump.json
  : >/tmp/tzo/gizmod-dump.req
  for _ in $(seq 600); do [[ -f /tmp/tzo/gizmod-dump.json ]] && break; sleep 0.05; done
  [[ -f /tmp/tzo/gizmod-dump.json ]] || { cat "$run/gizmod.log"; echo "no dump" >&2; exit 1; }
  "$build/tools/gizmod_face" /tmp/tzo/gizmod-dump.rgba "$run/out.json" front "$out/gizmod-$model-$finish.png"
done

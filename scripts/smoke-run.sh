#!/usr/bin/env bash
# A short run of a sim build's programs that leaves images to compare between builds: vrsim with
# the dashboard shown, `vitrd --demo --once --test-backdrop room --dump --dump-view` at the smallest
# scale (main.png, main-view.png), gizmod on the generated assets up to its first dump (gizmod.png,
# the dumped texture, top row first), and `gizmo_assets --check` of the build's assets.
#   scripts/smoke-run.sh BUILD_DIR OUT_DIR
#   scripts/smoke-run.sh --root ROOT OUT_DIR
# Exit 0 when everything ran, 3 when all but gizmod did and gizmod was killed by a signal before its
# first dump, 1 otherwise.
# With TZO_EMULATOR set (e.g. "qemu-aarch64-static -R 4G") the build's programs run through it, so
# an arm64 build runs on x86-64. With --root the programs are those a package installed in ROOT (a
# Debian root of another architecture, run by chroot through the caller's binfmt handler), with
# the root's own libraries and Mesa; OUT_DIR, /dev/shm and /tmp/tzo are the same inside, and the
# assets are not checked (the package has no gizmo_assets). The run takes private PID and mount
# namespaces: the daemons' fixed paths (/dev/shm/tzo, /tmp/tzo) and the process names they look
# for are this run's own.
set -euo pipefail
cd "$(dirname "$0")/.."
args=("$@")
root= build=
if [[ "${1:-}" == --root && $# -eq 3 && -d "$2" ]]; then
  root=$(cd "$2" && pwd)
  shift 2
elif [[ $# -eq 2 && -d "$1" ]]; then
  build=$(cd "$1" && pwd)
  shift
else
  echo "usage: $0 BUILD_DIR OUT_DIR | $0 --root ROOT OUT_DIR" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
if [[ "${TZO_SMOKE_NS:-}" != 1 ]]; then
  ns=(unshare --pid --fork --mount-proc --mount)
  [[ $(id -u) -eq 0 ]] || ns=(unshare --user --map-root-user --pid --fork --mount-proc --mount)
  exec "${ns[@]}" env TZO_SMOKE_NS=1 "$0" "${args[@]}"
fi
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mkdir -p /tmp/tzo
# Root's own, as gizmod requires of the directory it dumps into (no other user may write it).
mount -t tmpfs -o mode=0755 tmpfs /tmp/tzo

emu=()
[[ -n "${TZO_EMULATOR:-}" ]] && read -r -a emu <<<"$TZO_EMULATOR"
bin_vrsim=$build/sim/vrsim/vrsim bin_vitrd=$build/vitrd/vitrd bin_gizmod=$build/gizmod/gizmod
models=$build/gizmod-assets
if [[ -n "$root" ]]; then
  for dir in /proc /dev /dev/shm /tmp/tzo "$out"; do
    mkdir -p "$root$dir"
    mount --rbind "$dir" "$root$dir"
  done
  emu=(chroot "$root")
  bin_vrsim=/usr/bin/vrsim bin_vitrd=/usr/bin/vitrd bin_gizmod=/usr/bin/gizmod models=/usr/share/tzo/models
fi
run=$out/run
rm -rf "$run" && mkdir -p "$run"
socket=$run/vrsim.sock
export VRSIM_SOCKET=$socket LIBGL_ALWAYS_SOFTWARE=1 HOME=$run
vrsim() { "${emu[@]}" "$bin_vrsim" "$@"; }
fail() { echo "smoke run: $*" >&2; tail -5 "$run"/*.log >&2 2>/dev/null || true; exit 1; }
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT

vrsim run --socket "$socket" >"$run/vrsim.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do grep -q "vrsim ready" "$run/vrsim.log" && break; sleep 0.05; done
grep -q "vrsim ready" "$run/vrsim.log" || fail "vrsim did not start"
vrsim ctl dashboard on >/dev/null

# vitrd and gizmod run side by side: under emulation most of their time is llvmpipe compiling
# their programs.
start=$(date +%s)
"${emu[@]}" "$bin_vitrd" --demo --once --test-backdrop room --warmup 0 --scale 0.25 \
  --out "$run/vitrd-out.json" --dump "$run/dump" --dump-view >"$run/vitrd.log" 2>&1 &
vitrd_pid=$!
pids+=($vitrd_pid)

printf '{"open": true}\n' >"$run/gizmod.json"
: >/tmp/tzo/gizmod-dump.req
"${emu[@]}" "$bin_gizmod" --model "$models" --spec "$run/gizmod.json" \
  --out "$run/gizmod-out.json" --orphan-ok >"$run/gizmod.log" 2>&1 &
gizmod_pid=$!
pids+=($gizmod_pid)
# llvmpipe builds the program and draws the first frame; under emulation that takes minutes.
for _ in $(seq 3000); do
  [[ ! -e /tmp/tzo/gizmod-dump.req && -s /tmp/tzo/gizmod-dump.json ]] && break
  kill -0 "$gizmod_pid" 2>/dev/null || break
  sleep 0.1
done
gizmod_fault=0
if [[ -s /tmp/tzo/gizmod-dump.json ]]; then
  scripts/image_diff.py --png /tmp/tzo/gizmod-dump.rgba "$out/gizmod.png" || fail "the dump is no gizmod dump"
  echo "gizmod's first dump: gizmod.png ($(($(date +%s) - start)) s)"
  kill "$gizmod_pid" 2>/dev/null || true
else
  rc=0
  wait "$gizmod_pid" || rc=$?
  # Killed by a signal before its first dump: told apart from its own failures (exit 3 below).
  ((rc > 128)) || fail "gizmod wrote no dump (exit $rc)"
  echo "gizmod was killed by signal $((rc - 128)) before its first dump; its last lines:"
  tail -3 "$run/gizmod.log" | sed 's/^/  /'
  gizmod_fault=1
fi

wait "$vitrd_pid" || fail "vitrd --once failed"
cp "$run/dump/main.png" "$out/main.png"
cp "$run/dump/main-view.png" "$out/main-view.png"
echo "vitrd --once: main.png, main-view.png ($(($(date +%s) - start)) s)"

if [[ -z "$root" ]]; then
  "${emu[@]}" "$build/tools/gizmo_assets" --check "$build/gizmod-assets" || fail "gizmo_assets --check failed"
fi
((gizmod_fault == 0)) || exit 3

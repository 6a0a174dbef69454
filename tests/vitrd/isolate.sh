#!/usr/bin/env bash
# Runs an end-to-end test in private PID and mount namespaces with its own /dev/shm and /tmp, so
# the SteamVR process names the daemons look for, their locks and fixed paths belong to this test
# alone. As root (CI) the namespaces are plain; otherwise a user namespace maps us to root first.
# A checkout or build directory that itself lies under /tmp stays visible at its own path.
set -euo pipefail
if [[ "${TZO_ISOLATED:-}" != 1 ]]; then
  user=()
  [[ $(id -u) -eq 0 ]] || user=(--user --map-root-user)
  exec unshare "${user[@]}" --pid --fork --mount-proc --mount --propagation private \
    env TZO_ISOLATED=1 "$0" "$@"
fi

# The first-level entries of /tmp that this test needs from the machine's /tmp: its own script's
# checkout, the test binary's build directory and the working directory.
keep=()
for path in "$(realpath "$0")" "$(realpath "$1")" "$(pwd -P)"; do
  [[ "$path" == /tmp/* ]] || continue
  top=${path#/tmp/}
  keep+=("${top%%/*}")
done

mount -t tmpfs -o mode=1777 tmpfs /dev/shm
if [[ ${#keep[@]} -gt 0 ]]; then
  mkdir /dev/shm/.machine-tmp
  mount --bind /tmp /dev/shm/.machine-tmp
fi
mount -t tmpfs -o mode=1777 tmpfs /tmp
for top in "${keep[@]}"; do
  [[ -e /tmp/$top ]] && continue
  if [[ -d /dev/shm/.machine-tmp/$top ]]; then mkdir "/tmp/$top"; else touch "/tmp/$top"; fi
  mount --bind "/dev/shm/.machine-tmp/$top" "/tmp/$top"
done
if [[ ${#keep[@]} -gt 0 ]]; then
  umount /dev/shm/.machine-tmp
  rmdir /dev/shm/.machine-tmp
fi
cd "$(pwd -P)" 2>/dev/null || true
unset VRSIM_SOCKET XDG_RUNTIME_DIR
exec "$@"

#!/usr/bin/env bash
# Runs an end-to-end test in private PID and mount namespaces with its own /dev/shm and /tmp, so
# the SteamVR process names the daemons look for, their locks and fixed paths belong to this test
# alone. As root (CI) the namespaces are plain; otherwise a user namespace maps us to root first.
set -euo pipefail
if [[ "${TZO_ISOLATED:-}" != 1 ]]; then
  user=()
  [[ $(id -u) -eq 0 ]] || user=(--user --map-root-user)
  exec unshare "${user[@]}" --pid --fork --mount-proc --mount env TZO_ISOLATED=1 "$0" "$@"
fi
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /tmp
unset VRSIM_SOCKET XDG_RUNTIME_DIR
exec "$@"

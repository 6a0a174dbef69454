#!/usr/bin/env bash
# A Debian 12 arm64 root on an x86-64 machine, to install packages into and run them there: built
# once by mmdebstrap from Debian's archive and cached (${XDG_CACHE_HOME:-~/.cache}/tzo/), unpacked
# afresh into ROOT for every run. COMMAND runs in user, mount and PID namespaces of its own with
# every uid mapped to itself (dpkg gives files to system users) and a private binfmt_misc that
# hands arm64 programs to qemu-aarch64-static, confined to 4 GiB (QEMU_RESERVED_VA; see
# cmake/toolchain-aarch64-linux-gnu.cmake): nothing of the machine's own binfmt configuration
# changes. apt's downloads and package lists are cached beside the root; /proc and /dev are the
# namespace's own inside ROOT; ROOT is exported to COMMAND.
#   scripts/arm64-root.sh ROOT COMMAND...
# Needs root (mapping every uid), qemu-user-static and mmdebstrap; a kernel of 6.7 or later (a
# binfmt_misc of a user namespace's own).
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: $0 ROOT COMMAND..." >&2; exit 2; }
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tzo
tarball=$cache/debian-bookworm-arm64-apt.tar
suite=bookworm mirror=http://deb.debian.org/debian

if [[ "${TZO_ROOT_NS:-}" != 1 ]]; then
  [[ $(id -u) -eq 0 ]] || { echo "arm64 root: needs root, to map every uid into its user namespace" >&2; exit 1; }
  mkdir -p "$1"
  # unshare maps the new namespace's uids only through newuidmap and /etc/subuid: the map is
  # written here instead, once the child has entered its namespace, which it waits for.
  fifo=$(mktemp -u /tmp/tzo-arm64-root.XXXXXX)
  mkfifo "$fifo"
  unshare --user --mount --pid --fork --kill-child \
    sh -c 'read -r _ <"$0" && rm -f "$0" && exec env TZO_ROOT_NS=1 "$@"' "$fifo" "$0" "$@" &
  child=$!
  while [[ "$(readlink /proc/$child/ns/user)" == "$(readlink /proc/self/ns/user)" ]]; do
    kill -0 "$child" 2>/dev/null || { rm -f "$fifo"; exit 1; }
    sleep 0.01
  done
  echo '0 0 65536' >"/proc/$child/uid_map"
  echo '0 0 65536' >"/proc/$child/gid_map"
  echo go >"$fifo"
  rc=0
  wait "$child" || rc=$?
  exit $rc
fi

root=$(cd "$1" && pwd)
shift
mount --make-rprivate /
mount -t proc proc /proc
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
  { echo "arm64 root: no binfmt_misc of this user namespace's own (a kernel of 6.7 or later has one; this is $(uname -r))" >&2; exit 1; }
# An ELF file for AArch64 (machine 0xb7), executable or shared; F: qemu is opened now, so it runs in
# any chroot.
printf '%s' ':qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-aarch64-static:F' \
  >/proc/sys/fs/binfmt_misc/register
export QEMU_RESERVED_VA=4G

mkdir -p "$cache/apt-archives/partial" "$cache/apt-lists/partial"
if [[ ! -s "$tarball" ]]; then
  echo "arm64 root: building $tarball with mmdebstrap ($suite, variant apt)"
  # sysfs belongs to the machine's network namespace, which this user namespace cannot mount.
  mmdebstrap --quiet --mode=root --skip=chroot/mount/sys --arch=arm64 --variant=apt "$suite" "${tarball%.tar}.partial.tar" \
    "deb $mirror $suite main" "deb $mirror $suite-updates main" \
    "deb http://deb.debian.org/debian-security $suite-security main"
  mv "${tarball%.tar}.partial.tar" "$tarball"
fi
rm -rf "$root"
mkdir -p "$root"
# Device nodes cannot be made in a user namespace: /dev is the namespace's own, bound below.
tar -x -C "$root" -f "$tarball" --exclude="./dev/*"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"
mount --bind "$cache/apt-lists" "$root/var/lib/apt/lists"
mount --rbind /proc "$root/proc"
mount --rbind /dev "$root/dev"
export ROOT=$root
"$@"

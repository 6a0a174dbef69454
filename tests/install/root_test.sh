#!/usr/bin/env bash
# The packages where they will run: installed with apt into a Debian root of their architecture
# (ROOT, prepared by scripts/arm64-root.sh, which runs this), their programs run there on the root's
# own libraries and Mesa, then removed, leaving nothing behind.
#   root_test.sh DEVICE_DEB DEVICE_DBGSYM SIM_DEB OUT_DIR
# The device package: apt resolves its Depends (and Recommends) from Debian's archive, dpkg -V
# finds every installed file as packaged, the daemons refuse to start without SteamVR (exit 75 and
# their lines), dpkg -r leaves none of its files. The sim package: the smoke run
# (scripts/smoke-run.sh --root) leaves its images in OUT_DIR/smoke, then it is removed the same way.
set -uo pipefail
device=$1 dbgsym=$2 sim=$3 out=$4
root=${ROOT:?run by scripts/arm64-root.sh}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d /tmp/tzo-root-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$here/checks.sh"

in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive \
    QEMU_RESERVED_VA=4G "$@"
}
# Every path in the root but the package manager's own records, caches and logs.
snapshot() {
  (cd "$root" && find . \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./run -o -path ./var/cache \
    -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log \) -prune -o -print) | LC_ALL=C sort
}
# Installs the packages with apt, as an integrator would: their Depends and Recommends from the archive.
install_packages() {  # NAME DEB...
  local name=$1 deb files=()
  shift
  for deb; do
    cp "$deb" "$root/tmp/$(basename "${deb%.*}").deb"
    files+=("/tmp/$(basename "${deb%.*}").deb")
  done
  in_root apt-get install -y -q "${files[@]}" >"$out/apt-install-$name.log" 2>&1 ||
    { tail -20 "$out/apt-install-$name.log"; return 1; }
  grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$out/apt-install-$name.log"
}
# dpkg -r of PACKAGE... leaves no file of theirs and nothing else new beside the packages they pulled in.
removed_cleanly() {  # BEFORE_SNAPSHOT DEB PACKAGE...
  local before=$1 deb=$2
  shift 2
  in_root dpkg -r "$@" || return 1
  snapshot >"$work/after"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|./|' | LC_ALL=C sort >"$work/files"
  local left
  left=$(LC_ALL=C comm -12 "$work/files" "$work/after")
  [[ -z "$left" ]] || { echo "left behind: $left"; return 1; }
  # Whatever is new since before came with the dependencies apt installed (their own files only).
  LC_ALL=C comm -13 "$before" "$work/after" >"$work/new"
  in_root dpkg-query -W -f='${Package}\n' >"$work/installed"
  local orphan=0 path
  while read -r path; do
    [[ -d "$root/$path" ]] && continue
    in_root dpkg -S "${path#.}" >/dev/null 2>&1 || { echo "owned by no package: $path"; orphan=1; }
  done <"$work/new"
  return $orphan
}

check "apt-get update in the root" in_root apt-get update -q
snapshot >"$work/before-device"
check "apt installs the device package and its debug symbols (Depends and Recommends from the archive)" \
  install_packages device "$device" "$dbgsym"
check "libgl1-mesa-dri came with it (Recommends)" in_root dpkg -s libgl1-mesa-dri
check "dpkg -V finds every file as packaged" sh -c "[ -z \"\$(chroot '$root' dpkg -V tzo tzo-dbgsym 2>&1)\" ]"
# Without SteamVR: their lines and exit 75 ("try again later"), on the root's own EGL and Mesa.
without_steamvr() {  # NAME COMMAND...
  local name=$1 rc=0
  shift
  in_root "$@" >"$out/device-$name.log" 2>&1 || rc=$?
  sed 's/^/  /' "$out/device-$name.log"
  [[ $rc -eq 75 ]] || { echo "exit $rc"; return 1; }
}
check "vitrd without SteamVR: exit 75" without_steamvr vitrd vitrd --demo --out /tmp/vitrd-out.json
check "gizmod without SteamVR: exit 75" without_steamvr gizmod gizmod --model /usr/share/tzo/models \
  --out /tmp/gizmod-out.json --orphan-ok
check "dpkg -r leaves nothing of the device package behind" \
  removed_cleanly "$work/before-device" "$device" tzo-dbgsym tzo

snapshot >"$work/before-sim"
check "apt installs the sim package" install_packages sim "$sim"
check "the smoke run in the root, on its own Mesa" "$here/../../scripts/smoke-run.sh" --root "$root" "$out/smoke"
check "dpkg -r leaves nothing of the sim package behind" removed_cleanly "$work/before-sim" "$sim" tzo
checks_done

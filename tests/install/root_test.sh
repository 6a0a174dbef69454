#!/usr/bin/env bash
# The packages where they will run: installed with apt into a Debian root of their architecture
# (ROOT, prepared by scripts/arm64-root.sh, which runs this), their programs run there on the root's
# own libraries and Mesa, then removed, leaving nothing behind.
#   root_test.sh DEVICE_DEB DEVICE_DBGSYM OUT_DIR SIM_DEB...
# The device package: apt resolves its Depends (and Recommends) from Debian's archive, dpkg -V
# finds every installed file as packaged, the daemons refuse to start without SteamVR (exit 75 and
# their lines), dpkg -r leaves none of its files. The sim packages (tzo and tzo-vrsim): the smoke
# run (scripts/smoke-run.sh --root) leaves its images in OUT_DIR/smoke, then they are removed the
# same way.
set -uo pipefail
device=$(realpath "$1") dbgsym=$(realpath "$2") out=$3
shift 3
sims=()
for deb; do sims+=("$(realpath "$deb")"); done
root=${ROOT:?run by scripts/arm64-root.sh}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d /tmp/tzo-root-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$here/checks.sh"

in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp DEBIAN_FRONTEND=noninteractive \
    QEMU_RESERVED_VA=4G "$@"
}
# Every path in the root but the package manager's own records, caches and logs, and root's home
# (Mesa keeps its shader cache in the passwd entry's home, whatever HOME says).
snapshot() {
  (cd "$root" && find . \( -path ./proc -o -path ./dev -o -path ./tmp -o -path ./run -o -path ./root -o -path ./var/cache \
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
# dpkg -r of the packages leaves no file of theirs, and nothing new that no installed package owns.
removed_cleanly() {  # BEFORE_SNAPSHOT "PACKAGE..." DEB...
  local before=$1 packages=$2 deb
  shift 2
  # shellcheck disable=SC2086 # the package names are words
  in_root dpkg -r $packages || return 1
  snapshot >"$work/after"
  for deb; do dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}'; done | LC_ALL=C sort >"$work/files"
  local left
  left=$(LC_ALL=C comm -12 "$work/files" "$work/after")
  [[ -z "$left" ]] || { echo "left behind: $left"; return 1; }
  # Whatever else is new since before came with the dependencies apt installed: every such file is
  # in some installed package's file list (read from the root's dpkg database, not by emulated dpkg).
  LC_ALL=C comm -13 "$before" "$work/after" >"$work/new"
  # A merged /usr: a package may list /lib/... for what lies in /usr/lib/...
  cat "$root"/var/lib/dpkg/info/*.list | sed 's#^/\(bin\|sbin\|lib\)/#/usr/\1/#; s#^#.#' | LC_ALL=C sort -u \
    >"$work/owned"
  local orphan=0 path
  while read -r path; do
    [[ -d "$root/$path" || -L "$root/$path" ]] && continue
    echo "owned by no package: $path"
    orphan=1
  done < <(LC_ALL=C comm -23 "$work/new" "$work/owned")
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
  removed_cleanly "$work/before-device" "tzo-dbgsym tzo" "$device" "$dbgsym"

snapshot >"$work/before-sim"
check "apt installs the sim packages" install_packages sim "${sims[@]}"
check "the smoke run in the root, on its own Mesa" "$here/../../scripts/smoke-run.sh" --root "$root" "$out/smoke"
sim_names=$(for deb in "${sims[@]}"; do dpkg-deb -f "$deb" Package; done | sort -r | tr '\n' ' ')
check "dpkg -r leaves nothing of the sim packages behind" removed_cleanly "$work/before-sim" "$sim_names" "${sims[@]}"
checks_done

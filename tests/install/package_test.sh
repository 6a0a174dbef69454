#!/usr/bin/env bash
# What a Debian package of the daemons holds, read with dpkg-deb: every ELF file is for the package's
# architecture, stripped, with a build id whose debug file the dbgsym package has; Depends names
# exactly the packages of the libraries the ELF files link that the package does not bring itself;
# the man pages, copyright and changelog are there; lintian finds no error (its warnings and the
# package's overrides are shown).
#   package_test.sh DEB ARCH
set -uo pipefail
deb=$1 arch=$2
work=$(mktemp -d /tmp/tzo-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"

case $arch in
  arm64) machine=AArch64 triplet=aarch64-linux-gnu ;;
  amd64) machine="Advanced Micro Devices X86-64" triplet=x86_64-linux-gnu ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
dbgsym=$(dirname "$deb")/$(basename "$deb" | sed 's/^\([^_]*\)_/\1-dbgsym_/; s/\.deb$/.ddeb/')

mkdir -p "$work/root" "$work/debug"
dpkg-deb -x "$deb" "$work/root"
[[ -f "$dbgsym" ]] && dpkg-deb -x "$dbgsym" "$work/debug"
elves=()
while IFS= read -r -d '' f; do
  [[ $(head -c 4 "$f" | od -An -tx1 | tr -d ' ') == 7f454c46 ]] && elves+=("${f#"$work/root/"}")
done < <(find "$work/root" -type f -print0)

check "the package is for $arch" sh -c "dpkg-deb -f '$deb' Architecture | grep -qx '$arch'"
check "it holds ELF files (${#elves[@]})" test ${#elves[@]} -ge 3
elf_checks() {  # every ELF: machine, stripped, build id with its debug file
  local bad=0 f id
  for f in "${elves[@]}"; do
    readelf -h "$work/root/$f" | grep -q "Machine: *$machine\$" ||
      { echo "$f: $(readelf -h "$work/root/$f" | grep Machine)"; bad=1; }
    readelf -S "$work/root/$f" | grep -qE '\.symtab|\.debug_info' && { echo "$f is not stripped"; bad=1; }
    id=$(readelf -n "$work/root/$f" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
    if [[ -z "$id" ]]; then
      echo "$f has no build id"
      bad=1
    elif [[ ! -f "$work/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ]]; then
      echo "$f: no debug file for build id $id in $(basename "$dbgsym")"
      bad=1
    fi
  done
  return $bad
}
check "every ELF file is $machine, stripped, its debug symbols apart by build id" elf_checks

# The libraries the ELF files link, less those the package carries, by the Debian package that has
# them on this machine for the package's architecture.
needed_packages() {
  local f lib path owner
  for f in "${elves[@]}"; do
    readelf -d "$work/root/$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
  done | sort -u | while read -r lib; do
    [[ -n $(find "$work/root" -name "$lib" -print -quit) ]] && continue
    path=
    for dir in /lib/$triplet /usr/lib/$triplet; do
      [[ -e "$dir/$lib" ]] && { path=$dir/$lib; break; }
    done
    [[ -n "$path" ]] || { echo "MISSING:$lib"; continue; }
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null)
    echo "${owner%%:*}"
  done | sort -u
}
needed_packages >"$work/needed"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//; s/:.*//' | grep -v '^$' | sort -u >"$work/depends"
check "every linked library is found for $arch" sh -c "! grep '^MISSING:' '$work/needed'"
check "Depends names exactly the packages of the linked libraries ($(tr '\n' ' ' <"$work/depends"))" \
  diff "$work/needed" "$work/depends"

# A man page for every program the package installs (the device package has no vrsim).
for page in vitrd gizmod vrsim; do
  [[ $page == vrsim && ! -e "$work/root/usr/bin/vrsim" ]] && continue
  check "man page $page(1)" sh -c "zcat '$work/root/usr/share/man/man1/$page.1.gz' | grep -qi '^\.TH \"*$page'"
done
check "copyright file" grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$work/root/usr/share/doc/tzo/copyright"
check "changelog" sh -c "zcat '$work/root/usr/share/doc/tzo/changelog.gz' | head -1 | grep -q '^tzo ('"

if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit --show-overrides "$deb" >"$work/lintian" 2>&1
  grep -E '^[WEO]: ' "$work/lintian" | sed 's/^/     lintian /'
  check "lintian finds no error" sh -c "! grep -q '^E: ' '$work/lintian'"
else
  check "lintian is installed" false
fi
checks_done

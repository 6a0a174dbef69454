#!/usr/bin/env bash
# What a Debian package of the daemons holds, read with dpkg-deb: every ELF file is for the package's
# architecture, stripped, hardened as Debian builds (hardening-check), with a build id whose debug
# file the dbgsym package has; Depends names exactly the packages of the libraries the ELF files
# link that the package does not bring itself, Recommends a GL driver; the man pages have their
# sections and name no page the package lacks; copyright and changelog are there; the dbgsym package
# is one dpkg can verify (its md5sums, modes and documentation); lintian --pedantic is silent on
# both packages but for the package's own overrides.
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

name=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
mkdir -p "$work/root" "$work/debug" "$work/family"
dpkg-deb -x "$deb" "$work/root"
[[ -f "$dbgsym" ]] && dpkg-deb -x "$dbgsym" "$work/debug"
# The packages this one depends on exactly (tzo-vrsim on tzo), from the same directory: what they
# carry counts as there, for the linked libraries, the pages named and the documentation.
family=()
for other in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -n "s/^ *\([^ ]*\) (= $version).*/\1/p"); do
  f=$(dirname "$deb")/${other}_${version}_$arch.deb
  [[ -f "$f" ]] && dpkg-deb -x "$f" "$work/family" && family+=("$other")
done
elves=()
while IFS= read -r -d '' f; do
  [[ $(head -c 4 "$f" | od -An -tx1 | tr -d ' ') == 7f454c46 ]] && elves+=("${f#"$work/root/"}")
done < <(find "$work/root" -type f -print0)

check "the package is for $arch" sh -c "dpkg-deb -f '$deb' Architecture | grep -qx '$arch'"
check "it holds ELF files (${#elves[@]})" test ${#elves[@]} -ge 2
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
# Control flow integrity is x86's CET, which Debian 12's build flags leave out (dpkg-buildflags
# has no such feature before dpkg 1.22); every other check counts.
hardened() {
  local f bad=0
  for f in "${elves[@]}"; do
    hardening-check --nocfprotection "$work/root/$f" || bad=1
  done
  return $bad
}
check "every ELF file has PIE, the stack protector, fortified calls, relro and now (hardening-check)" hardened

# The libraries the ELF files link, less those the package carries, by the Debian package that has
# them on this machine for the package's architecture.
needed_packages() {
  local f lib path owner
  for f in "${elves[@]}"; do
    readelf -d "$work/root/$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
  done | sort -u | while read -r lib; do
    [[ -n $(find "$work/root" -name "$lib" -print -quit) ]] && continue
    [[ -n $(find "$work/family" -name "$lib" -print -quit) ]] && { echo "FAMILY"; continue; }
    path=
    for dir in /lib/$triplet /usr/lib/$triplet; do
      [[ -e "$dir/$lib" ]] && { path=$dir/$lib; break; }
    done
    [[ -n "$path" ]] || { echo "MISSING:$lib"; continue; }
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null)
    echo "${owner%%:*}"
  done | sort -u
}
needed_packages | sed '/^FAMILY$/d' >"$work/needed"
printf '%s\n' "${family[@]}" | sed '/^$/d' >>"$work/needed"
sort -u -o "$work/needed" "$work/needed"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//; s/:.*//' | grep -v '^$' | sort -u >"$work/depends"
check "every linked library is found for $arch" sh -c "! grep '^MISSING:' '$work/needed'"
check "Depends names exactly the packages of the linked libraries ($(tr '\n' ' ' <"$work/depends"))" \
  diff "$work/needed" "$work/depends"

check "Recommends Mesa's EGL vendor and DRI drivers" \
  sh -c "dpkg-deb -f '$deb' Recommends | grep -q 'libgl1-mesa-dri' && dpkg-deb -f '$deb' Recommends | grep -q 'libegl-mesa0'"

# A man page for every program the package installs (the device package has no vrsim), with the
# sections a daemon's page has, naming only pages the package has.
page_holds() {  # PAGE.gz NAME
  local section bad=0 ref
  zcat "$1" >"$work/page" || return 1
  grep -qi "^\.TH \"*$2" "$work/page" || { echo "no .TH $2"; bad=1; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" SIGNALS "SEE ALSO"; do
    grep -q "^\.SH \"*$section\"*\$" "$work/page" || { echo "no $section section"; bad=1; }
  done
  for ref in $(sed -n '/^\.SH "*SEE ALSO/,$p' "$work/page" | grep -o '[a-z]*\\fR(1)' | sed 's/\\fR(1)//'); do
    [[ -e "$work/root/usr/share/man/man1/$ref.1.gz" || -e "$work/family/usr/share/man/man1/$ref.1.gz" ]] ||
      { echo "SEE ALSO names $ref(1), which the package lacks"; bad=1; }
  done
  return $bad
}
for page in vitrd gizmod vrsim; do
  [[ -e "$work/root/usr/bin/$page" ]] || continue
  check "man page $page(1) has its sections and names only pages shipped beside it" \
    page_holds "$work/root/usr/share/man/man1/$page.1.gz" "$page"
done
if [[ ! -e "$work/root/usr/bin/vrsim" ]]; then
  check "no vrsim page, picture or mention where vrsim is not shipped" \
    sh -c "! find '$work/root' -iname '*vrsim*' | grep . && ! zgrep -l 'vrsim' '$work/root'/usr/share/man/man1/*.gz"
fi
# Its documentation: its own, or a link to that of a package it depends on exactly.
doc=$work/root/usr/share/doc/$name
if [[ -L "$doc" ]]; then
  check "its documentation is a link to that of ${family[*]:-a package it depends on exactly}" \
    sh -c "[ -n '${family[*]}' ] && [ -d '$work/family/usr/share/doc/$(readlink "$doc")' ]"
  doc=$work/family/usr/share/doc/$(readlink "$doc")
fi
check "copyright file" grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
check "the copyright says MIT (Expat) for the whole" sh -c "grep -A2 '^Files: \\*\$' '$doc/copyright' | grep -qx 'License: Expat'"
check "changelog" sh -c "zcat '$doc/changelog.gz' | head -1 | grep -q '^tzo ('"

# The dbgsym package as dpkg sees it once installed: its md5sums name the installed paths, so
# `dpkg -V` reports a .debug file altered after installation; its files are 0644; its documentation
# is its package's.
if [[ -f "$dbgsym" ]]; then
  dbgsym_name=$(dpkg-deb -f "$dbgsym" Package)
  check "$dbgsym_name's .debug files are 0644" \
    sh -c "! find '$work/debug/usr/lib/debug' -type f ! -perm 0644 | grep ."
  check "$dbgsym_name's documentation is a link to $name's" \
    sh -c "[ \"\$(readlink '$work/debug/usr/share/doc/$dbgsym_name')\" = '$name' ]"
  dpkg-deb --ctrl-tarfile "$dbgsym" | tar -xO ./md5sums >"$work/md5sums"
  check "$dbgsym_name's md5sums name the package's own paths" \
    sh -c "grep -q ' usr/lib/debug/' '$work/md5sums' && ! grep -v '^[0-9a-f]\{32\}  usr/' '$work/md5sums'"
  admin=$work/dpkg-root
  mkdir -p "$admin/var/lib/dpkg/info" "$admin/var/lib/dpkg/updates"
  : >"$admin/var/lib/dpkg/status"
  dpkg_root() { dpkg --root="$admin" --force-architecture --force-depends --force-not-root --log=/dev/null "$@"; }
  verify_catches_altered_debug_file() {
    local f
    for f in "${family[@]}"; do dpkg_root -i "$(dirname "$deb")/${f}_${version}_$arch.deb" >/dev/null || return 1; done
    dpkg_root -i "$deb" "$dbgsym" >/dev/null || return 1
    local said debug
    said=$(dpkg_root -V "$dbgsym_name" 2>&1)
    [[ -z "$said" ]] || { echo "freshly installed: $said"; return 1; }
    debug=$(find "$admin/usr/lib/debug/.build-id" -name '*.debug' | head -1)
    printf 'x' >>"$debug"
    said=$(dpkg_root -V "$dbgsym_name" 2>&1)
    echo "after altering ${debug#"$admin"}: $said"
    grep -q "^..5.* ${debug#"$admin"}\$" <<<"$said"
  }
  check "dpkg -V $dbgsym_name reports an altered .debug file" verify_catches_altered_debug_file
fi

# lintian on the package, its dbgsym and the packages it depends on exactly, at once (one source,
# so it can follow the documentation links),
# pedantic and with its notes: anything it says fails but what an override explains.
if command -v lintian >/dev/null; then
  family_debs=()
  for f in "${family[@]}"; do family_debs+=("$(dirname "$deb")/${f}_${version}_$arch.deb"); done
  lintian --pedantic --display-info --no-tag-display-limit --show-overrides "$deb" ${dbgsym_name:+"$dbgsym"} \
    "${family_debs[@]}" >"$work/lintian" 2>&1
  grep -E '^[A-Z]: ' "$work/lintian" | sed 's/^/     lintian /'
  check "lintian --pedantic --display-info: $(basename "$deb")${dbgsym_name:+ and $(basename "$dbgsym")}" \
    sh -c "! grep -E '^[EWIPX]: ' '$work/lintian'"
else
  check "lintian is installed" false
fi
checks_done

#!/bin/sh
# Rewrites each package cpack made as Debian's own tools would have built it: md5sums of the
# package's own paths (cpack's dbgsym one names the staging directory, so `dpkg -V` checks nothing),
# directories 0755 and files 0644 unless executable (the dbgsym's .debug files come out 0755), the
# dbgsym's documentation a link to its package's (as Debian's dbgsym packages have it), every file
# dated by the commit, owner root, and the archive written by dpkg-deb: two builds of a commit give
# the same bytes.
# The ELF files lose their .comment and .note sections (the compiler's version strings), as
# Debian's dh_strip leaves them; the build id note stays.
#   repack.sh SOURCE_DIR OBJCOPY PACKAGE...      (SOURCE_DATE_EPOCH, when set, is the date)
set -eu
src=$1 objcopy=$2
shift 2
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
for package in "$@"; do
  work=$(mktemp -d "${TMPDIR:-/tmp}/tzo-repack.XXXXXX")
  root=$work/root
  dpkg-deb -R "$package" "$root"
  name=$(dpkg-deb -f "$package" Package)
  # A package of the source's other than its first has its documentation in the package it
  # depends on: a link, as Debian's dbgsym packages have it (tzo-dbgsym to tzo, tzo-vrsim to tzo,
  # tzo-vrsim-dbgsym to tzo-vrsim).
  first=${name%-dbgsym}
  [ "$first" != "$name" ] || first=${name%-vrsim}
  if [ "$name" != "$first" ] && [ ! -e "$root/usr/share/doc/$name" ]; then
    mkdir -p "$root/usr/share/doc"
    ln -s "$first" "$root/usr/share/doc/$name"
  fi
  # A component's own synopsis in place of the package-wide one cpack gives every package
  # (TZO_SYNOPSES: lines of PACKAGE=SYNOPSIS).
  synopsis=$(printf '%s\n' "${TZO_SYNOPSES:-}" | sed -n "s/^$name=//p")
  if [ -n "$synopsis" ]; then
    sed -i "s/^Description: .*/Description: $synopsis/" "$root/DEBIAN/control"
  fi
  case $name in
    *-dbgsym)
      find "$root/usr/lib/debug" -type f -exec chmod 0644 {} +
      # Built from the same source as its package, as Debian's dbgsym packages say.
      grep -q '^Source:' "$root/DEBIAN/control" ||
        sed -i "/^Package:/a Source: $first" "$root/DEBIAN/control"
      ;;
    *)
      find "$root" -path "$root/DEBIAN" -prune -o -type f -print | while read -r file; do
        [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
        "$objcopy" --remove-section=.comment --remove-section=.note "$file"
      done
      ;;
  esac
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f ! -perm /111 -exec chmod 0644 {} +
  find "$root" -type f -perm /111 -exec chmod 0755 {} +
  (cd "$root" && find . -path ./DEBIAN -prune -o -type f -print0 | sed -z 's|^\./||' | LC_ALL=C sort -z |
    xargs -0 -r md5sum) >"$work/md5sums"
  mv "$work/md5sums" "$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/md5sums"
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
  rm -rf "$work"
done

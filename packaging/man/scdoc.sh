#!/bin/sh
# A page from its scdoc source, compressed as Debian ships pages, dated by the commit it is built
# from (SOURCE_DATE_EPOCH if set), so two builds of a commit give the same bytes.
#   scdoc.sh SOURCE_DIR SCDOC PAGE.scd PAGE.gz
set -eu
src=$1 scdoc=$2 page=$3 out=$4
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH
"$scdoc" <"$page" | gzip -9n >"$out.tmp"
mv "$out.tmp" "$out"

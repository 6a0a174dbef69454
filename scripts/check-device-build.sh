#!/usr/bin/env bash
# Compiles every source of the device build against the public OpenVR SDK header, and checks that
# our own declaration of the API (platform/openvr/openvr.h) agrees with the SDK's in every type,
# signature, record layout and enumeration value it declares. Nothing is linked: the SDK's library
# is not needed.
#   scripts/check-device-build.sh SDK_HEADERS_DIR [OUR_OPENVR_HEADER]
# The second argument replaces our header for the agreement check (the tests use it to show that a
# wrong declaration is caught).
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -ge 1 && -f "$1/openvr.h" ]] || { echo "usage: $0 SDK_HEADERS_DIR [OUR_OPENVR_HEADER] (no openvr.h in '${1:-}')" >&2; exit 2; }
sdk_headers=$(cd "$1" && pwd)
own_header=${2:-platform/openvr/openvr.h}
[[ -f "$own_header" ]] || { echo "no such header: $own_header" >&2; exit 2; }
cxx=${CXX:-c++}
work=$(mktemp -d /tmp/tzo-device-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The API agreement: our header's facts, written out by a probe built against it, must hold
# against the SDK's header.
mkdir -p "$work/own"
cp "$own_header" "$work/own/openvr.h"
clang++ -std=c++20 -x c++-header -Xclang -ast-dump=json -fsyntax-only "$work/own/openvr.h" \
  >"$work/ast.json" 2>"$work/ast.log" || { cat "$work/ast.log" >&2; echo "our OpenVR header does not compile" >&2; exit 1; }
python3 scripts/openvr_api_facts.py <"$work/ast.json" >"$work/probe.cpp"
"$cxx" -std=c++20 -I"$work/own" "$work/probe.cpp" -o "$work/probe"
"$work/probe" >"$work/facts.cpp"
facts=$(grep -c '' "$work/facts.cpp")
if ! "$cxx" -std=c++20 -fsyntax-only -fmax-errors=20 -I"$sdk_headers" "$work/facts.cpp" 2>"$work/facts.log"; then
  grep -E 'error|note: .*expansion' "$work/facts.log" | head -20 >&2
  echo "our OpenVR header differs from the SDK's (above); facts in $own_header checked: $facts" >&2
  exit 1
fi
echo "openvr.h agrees with the SDK header in $facts facts"

# Every device source, configured as the device build configures it. The SDK root gets a stand-in
# for the library, which -fsyntax-only never reads.
sdk_root=$work/sdk
mkdir -p "$sdk_root/lib/linux64"
ln -s "$sdk_headers" "$sdk_root/headers"
: >"$sdk_root/lib/linux64/libopenvr_api.so"
cmake -S . -B "$work/build" -G Ninja -DTZO_PLATFORM=device -DOPENVR_SDK_DIR="$sdk_root" -DTZO_TESTS=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; echo "the device build does not configure" >&2; exit 1; }
mkdir -p "$work/sources"
python3 - "$work/build/compile_commands.json" "$PWD" "$work/sources" <<'EOF'
import json, shlex, sys
source_dir = sys.argv[2] + "/"
n = 0
for entry in json.load(open(sys.argv[1])):
    if not entry["file"].startswith(source_dir):
        continue  # generated sources (embedded shader texts) hold no calls
    args = shlex.split(entry["command"])
    out = args.index("-o")
    del args[out:out + 2]
    args.append("-fsyntax-only")
    n += 1
    with open(f"{sys.argv[3]}/{n}.sh", "w") as script:
        script.write(f"cd {shlex.quote(entry['directory'])} && {shlex.join(args)}\n")
EOF
count=$(ls "$work/sources" | grep -c '')
# Each source is compiled on its own; the messages of those that fail are shown.
ls "$work/sources" | xargs -P "$(nproc)" -I{} sh -c 'sh "$1/{}" >"$1/{}.log" 2>&1 || mv "$1/{}.log" "$1/{}.failed"' _ "$work/sources"
failed=$(ls "$work/sources" | grep -c '\.failed$' || true)
if [[ $failed -gt 0 ]]; then
  for log in "$work/sources"/*.failed; do head -20 "$log" >&2; done
  echo "device build: $failed of $count sources fail against the SDK header" >&2
  exit 1
fi
echo "device build: $count sources compile against the SDK header"

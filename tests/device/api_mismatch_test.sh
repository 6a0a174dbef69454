#!/usr/bin/env bash
# Our OpenVR header, changed in one declaration at a time, must fail the agreement check against
# the SDK header: each row is a way our declaration could drift from the real API.
#   api_mismatch_test.sh SOURCE_DIR SDK_HEADERS_DIR
set -uo pipefail
source_dir=$1
sdk=$2
work=$(mktemp -d /tmp/tzo-api-mismatch.XXXXXX)
trap 'rm -rf "$work"' EXIT
header=$source_dir/platform/openvr/openvr.h

# what drifts | sed expression that makes it drift
cases=(
  "a parameter's type|s/float fWidthInMeters/double fWidthInMeters/"
  "a method the SDK lacks|s/bool IsDashboardVisible()/bool IsDashboardShown()/"
  "an enumeration value|s/Eye_Right = 1/Eye_Right = 2/"
  "a record's size|/uint32_t cursorIndex;/d"
  "a field's type|s/  int32_t nFd;/  uint32_t nFd;/"
  "a typedef|s/typedef uint64_t SharedTextureHandle_t;/typedef int64_t SharedTextureHandle_t;/"
  "a constant's value|s/k_unMaxTrackedDeviceCount = 64/k_unMaxTrackedDeviceCount = 16/"
  "an inline function's type|s/inline void VR_Shutdown()/inline bool VR_Shutdown()/;s/{ VR_ShutdownInternal(); }/{ VR_ShutdownInternal(); return true; }/"
)
failures=0
for row in "${cases[@]}"; do
  what=${row%%|*}
  expression=${row#*|}
  sed "$expression" "$header" >"$work/openvr.h"
  if cmp -s "$header" "$work/openvr.h"; then
    echo "FAIL $what: the change did not apply ($expression)"
    failures=$((failures + 1))
    continue
  fi
  if "$source_dir/scripts/check-device-build.sh" "$sdk" "$work/openvr.h" >"$work/log" 2>&1; then
    echo "FAIL $what: the check passed"
    failures=$((failures + 1))
  elif ! grep -q "differs from the SDK's" "$work/log"; then
    echo "FAIL $what: the check failed for another reason:"
    cat "$work/log"
    failures=$((failures + 1))
  else
    echo "ok   $what"
  fi
done
echo "$(( ${#cases[@]} - failures )) passed, $failures failed"
[[ $failures -eq 0 ]]

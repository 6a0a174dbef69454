#!/usr/bin/env bash
# What a headset image gets: `cmake --install` into a fresh prefix runs from there, its systemd user
# units pass systemd-analyze, and the Debian packages hold exactly the installed files.
#   install_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tzo-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/checks.sh"

prefix=$work/prefix
check "install into a fresh prefix" cmake --install "$build" --prefix "$prefix"
# From the prefix alone: the programs find their libraries by their run path, not the build tree.
check "installed vitrd --help" env -u LD_LIBRARY_PATH "$prefix/bin/vitrd" --help
check "installed vrsim runs" sh -c "'$prefix/bin/vrsim' ctl --socket '$work/none.sock' state; [ \$? -eq 1 ]"
programs=(vitrd vrsim)
units=(vitrd)
if [[ -x "$build/gizmod/gizmod" ]]; then
  programs+=(gizmod)
  units+=(gizmod)
  check "installed gizmod --help" env -u LD_LIBRARY_PATH "$prefix/bin/gizmod" --help
  if [[ -x "$build/tools/gizmo_assets" ]]; then
    check "the installed model assets are the generated ones" "$build/tools/gizmo_assets" --check "$prefix/share/tzo/models"
  fi
fi
# systemd counts every start toward StartLimitBurst within StartLimitIntervalSec, restarts after an
# exit 75 too: the wait after 75 plus RestartSec, times the burst, must outlast the interval, or a
# daemon waiting for an absent SteamVR would end up refused for good.
retry_outlasts_start_limit() {  # UNIT_FILE
  local interval burst restart wait
  interval=$(sed -n 's/^StartLimitIntervalSec=\([0-9]*\)s\{0,1\}$/\1/p' "$1")
  burst=$(sed -n 's/^StartLimitBurst=\([0-9]*\)$/\1/p' "$1")
  restart=$(sed -n 's/^RestartSec=\([0-9]*\)s\{0,1\}$/\1/p' "$1")
  wait=$(sed -n 's/^ExecStopPost=.*"$EXIT_STATUS" = 75 .*sleep \([0-9]*\);.*$/\1/p' "$1")
  echo "interval ${interval:-?} s, burst ${burst:-?}, a start every ${wait:-?} + ${restart:-?} s after exit 75"
  [[ -n "$interval" && -n "$burst" && -n "$restart" && -n "$wait" ]] &&
    ((burst * (wait + restart) > interval))
}
# Whether systemd starts the unit again after the daemon exits with CODE on its own (not stopped by
# systemctl), by systemd's Restart= table: RestartForceExitStatus always restarts; "on-success"
# restarts clean exits (0 and SuccessExitStatus), "on-failure" the others, "always" every one.
restarts_after_exit() {  # UNIT_FILE CODE
  local restart success force clean=no
  restart=$(sed -n 's/^Restart=\(.*\)$/\1/p' "$1")
  success=" 0 $(sed -n 's/^SuccessExitStatus=\(.*\)$/\1/p' "$1") "
  force=" $(sed -n 's/^RestartForceExitStatus=\(.*\)$/\1/p' "$1") "
  [[ $success == *" $2 "* ]] && clean=yes
  echo "Restart=${restart:-no}, exit $2 is clean: $clean"
  [[ $force == *" $2 "* ]] && return 0
  case "$restart:$clean" in
    always:* | on-success:yes | on-failure:no) return 0 ;;
    *) return 1 ;;
  esac
}
for unit in "${units[@]}"; do
  file=$prefix/lib/systemd/user/$unit.service
  check "$unit.service verifies" systemd-analyze verify "$file"
  # Both daemons come back after SteamVR quits: vitrd exits 75 then, gizmod 0 (its loop obeys the
  # quit); a set-up error (1) is retried like any failure.
  codes=(1 75)
  [[ $unit == gizmod ]] && codes+=(0)
  for code in "${codes[@]}"; do
    check "$unit.service starts $unit again after it exits $code" restarts_after_exit "$file" "$code"
  done
  check "$unit.service starts the installed program" grep -q "^ExecStart=$prefix/bin/$unit" "$file"
  check "$unit.service: exits 75 alone never reach the start limit" retry_outlasts_start_limit "$file"
done

# A prefix with a space (and a "%", systemd's specifier mark): every path systemd reads is quoted or
# escaped, so the units verify without a word and start the programs installed there.
spaced="$work/pre fix %x"
check "install into a prefix with a space" cmake --install "$build" --prefix "$spaced"
verifies_silently() {  # UNIT_FILE
  local said
  said=$(systemd-analyze verify "$1" 2>&1) || { echo "$said"; return 1; }
  echo "$said"
  [[ -z "$said" ]]
}
for unit in "${units[@]}"; do
  file=$spaced/lib/systemd/user/$unit.service
  check "$unit.service under a prefix with a space verifies" verifies_silently "$file"
  check "$unit.service under a prefix with a space starts the program there" \
    grep -qF "ExecStart=\"${spaced//%/%%}/bin/$unit\"" "$file"
done
if [[ " ${units[*]} " == *" gizmod "* ]]; then
  check "gizmod.service's --model is one argument" \
    grep -qF -- "--model \"${spaced//%/%%}/share/tzo/models\"" "$spaced/lib/systemd/user/gizmod.service"
fi

# The packages: the same files under /usr, for this build's architecture: tzo, and tzo-vrsim where
# vrsim is built.
check "cpack -G DEB" cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package"
deb=$(ls "$work"/package/tzo_*.deb 2>/dev/null | head -1)
if [[ -n "$deb" ]]; then
  for d in "$work"/package/*.deb; do
    dpkg-deb -c "$d" | awk '$1 !~ /^l/ {print $6}' | grep -v '/$' | sed 's|^\./||'
  done | sort >"$work/packaged"
  (cd "$prefix" && find . -type f | sed 's|^\./|usr/|' | sort) >"$work/installed"
  check "the packages hold exactly the installed files" diff "$work/installed" "$work/packaged"
  for program in "${programs[@]}"; do
    check "a package has usr/bin/$program" grep -qx "usr/bin/$program" "$work/packaged"
  done
  if [[ " ${programs[*]} " == *" vrsim "* ]]; then
    vrsim_deb=$(ls "$work"/package/tzo-vrsim_*.deb 2>/dev/null | head -1)
    dpkg-deb -c "${vrsim_deb:-/dev/null}" 2>/dev/null | awk '{print $6}' >"$work/vrsim-files"
    check "vrsim, its page and scenes are tzo-vrsim's, none of it tzo's" sh -c "grep -qx './usr/bin/vrsim' '$work/vrsim-files' &&
      grep -q '/scenes/gamepadui.json$' '$work/vrsim-files' && grep -q 'man1/vrsim.1.gz$' '$work/vrsim-files' &&
      ! dpkg-deb -c '$deb' | grep -q vrsim"
    # The runtime module is built where the SDK's sources are.
    if [[ -n $(find "$prefix" -name vrclient.so) ]]; then
      check "the runtime module is tzo-vrsim's" grep -q '/openvr-runtime/bin/.*/vrclient.so$' "$work/vrsim-files"
      check "the installed vrsim env names the installed runtime module" \
        sh -c "env -u LD_LIBRARY_PATH '$prefix/bin/vrsim' env --socket '$work/x.sock' | grep -qF \"VR_OVERRIDE='$prefix/\""
    fi
  fi
  check "the package is for this machine's architecture" \
    sh -c "dpkg-deb -f '$deb' Architecture | grep -qx \"\$(dpkg --print-architecture)\""
  for d in "$work"/package/*.deb; do
    check "$(basename "$d"): contents, Depends and lintian (package_test.sh)" \
      "$(dirname "$0")/package_test.sh" "$d" "$(dpkg --print-architecture)"
  done
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./usr/lib/systemd/user/vitrd.service
  check "the packaged unit starts /usr/bin/vitrd" grep -qx "ExecStart=/usr/bin/vitrd" \
    "$work/usr/lib/systemd/user/vitrd.service"
fi
checks_done

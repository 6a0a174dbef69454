#!/usr/bin/env bash
# What a headset image gets: `cmake --install` into a fresh prefix runs from there, its systemd user
# units pass systemd-analyze, and the Debian package holds exactly the installed files.
#   install_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tzo-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() {  # check WHAT COMMAND...: one line per check
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passes=$((passes + 1))
    echo "ok   $what"
  else
    failures=$((failures + 1))
    echo "FAIL $what"
    sed 's/^/     /' "$work/out" | head -20
  fi
}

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
  # gizmod has no help text: its refusal of an unknown option (exit 2) shows it loaded and ran.
  check "installed gizmod runs" sh -c "env -u LD_LIBRARY_PATH '$prefix/bin/gizmod' --help; [ \$? -eq 2 ]"
  if [[ -x "$build/tools/gizmo_assets" ]]; then
    check "the installed model assets are the generated ones" "$build/tools/gizmo_assets" --check "$prefix/share/tzo/models"
  fi
fi
for unit in "${units[@]}"; do
  file=$prefix/lib/systemd/user/$unit.service
  check "$unit.service verifies" systemd-analyze verify "$file"
  check "$unit.service starts the installed program" grep -q "^ExecStart=$prefix/bin/$unit" "$file"
done

# The package: the same files under /usr, for this build's architecture.
check "cpack -G DEB" cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package"
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -1)
if [[ -n "$deb" ]]; then
  dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort >"$work/packaged"
  (cd "$prefix" && find . -type f | sed 's|^\./|usr/|' | sort) >"$work/installed"
  check "the package holds exactly the installed files" diff "$work/installed" "$work/packaged"
  for program in "${programs[@]}"; do
    check "the package has usr/bin/$program" grep -qx "usr/bin/$program" "$work/packaged"
  done
  check "the package is for this machine's architecture" \
    sh -c "dpkg-deb -f '$deb' Architecture | grep -qx \"\$(dpkg --print-architecture)\""
  check "the package declares its libraries" sh -c "dpkg-deb -f '$deb' Depends | grep -q libgbm1"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./usr/lib/systemd/user/vitrd.service
  check "the packaged unit starts /usr/bin/vitrd" grep -qx "ExecStart=/usr/bin/vitrd" \
    "$work/usr/lib/systemd/user/vitrd.service"
fi
echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]

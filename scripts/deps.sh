#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libegl-dev libgles-dev libgbm-dev libdrm-dev libegl-mesa0 libgl1-mesa-dri
  libstb-dev fonts-dejavu-core
  help2man scdoc lintian
  util-linux procps python3 systemd
)

missing=()
# Asked for this machine's architecture first: with a foreign one added (scripts/check-arm64.sh), a
# library package may be installed twice, and an architecture-independent one answers only bare.
arch=$(dpkg --print-architecture)
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p:$arch" 2>/dev/null || dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"

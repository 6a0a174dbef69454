#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing, and the
# browser test's npm packages from its lock file. With --npm only the npm packages (the set-up step
# ctest runs before the browser test).
set -euo pipefail
cd "$(dirname "$0")/.."

# npm ci (exactly the lock file, no install scripts) whenever the lock file changed since the last.
npm_packages() {
  local dir=tests/web
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json" 2>/dev/null; then
    echo "installing the browser test's npm packages ($dir)"
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error &&
      cp package-lock.json node_modules/.installed-lock.json)
  fi
}

if [[ ${1:-} == --npm ]]; then
  if ! command -v npm > /dev/null; then
    echo "npm is not installed: scripts/deps.sh (as root, without --npm) installs it" >&2
    exit 1
  fi
  npm_packages
  exit 0
fi

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libegl-dev libgles-dev libopengl-dev libgbm-dev libdrm-dev libegl-mesa0 libgl1-mesa-dri
  libstb-dev fonts-dejavu-core
  libcpp-httplib-dev chromium nodejs
  scdoc lintian devscripts
  util-linux procps python3 systemd
)

# The machine's own architecture's package: with a foreign architecture added (the arm64 check),
# a library may be installed for both, and only the native one serves this build. Packages for
# every architecture ("all") have no such name.
arch=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p:$arch" 2>/dev/null || dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# The browser test's driver comes from npm; a Node.js that brings its own npm needs no package.
command -v npm > /dev/null || missing+=(npm)
if [[ ${#missing[@]} -eq 0 ]]; then
  npm_packages
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
npm_packages

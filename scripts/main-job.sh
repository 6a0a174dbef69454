#!/usr/bin/env bash
# The main job on a machine without a headset: builds, then runs what the daemons can do so far.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
build/vitrd/vitrd --help

#!/usr/bin/env bash
# Regenerates docs/vitrd-demo.png, the picture in the README: the main job's texture (vitrd's
# built-in demo spec over the test room, as the compositor receives it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/main-job.sh >/dev/null
mkdir -p docs
cp out/vitrd-main.png docs/vitrd-demo.png
echo "wrote docs/vitrd-demo.png"

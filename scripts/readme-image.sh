#!/usr/bin/env bash
# Regenerates the pictures in the README from the main job: docs/vitrd-demo.png, its texture
# (vitrd's built-in demo spec over the test room, as the compositor receives it), and
# docs/vitrd-view.png, its view dump of the same glass seen from 30 degrees off-axis.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/main-job.sh >/dev/null
mkdir -p docs
cp out/vitrd-main.png docs/vitrd-demo.png
cp out/vitrd-main-view.png docs/vitrd-view.png
echo "wrote docs/vitrd-demo.png and docs/vitrd-view.png"

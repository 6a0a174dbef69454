#!/usr/bin/env bash
# Regenerates the pictures in the README from the main job: docs/vitrd-demo.png, its texture
# (vitrd's built-in demo spec over the test room, as the compositor receives it), and
# docs/vitrd-view.png, its view dump of the same glass seen from 30 degrees off-axis;
# docs/vitrd-room.png, the room map it learnt from vrsim's camera; and gizmod's players as both eyes
# see them (gizmod_view), docs/gizmod-view-video.png and gizmod-view-nano.png; what the wearer
# sees of it all, both eyes as vrsim composites them, docs/wearer-pair.png, and the left eye from
# closer, where the glass is clearest, docs/wearer-glass.png (the README's first picture); and
# vrsim's web page as the browser test leaves it, docs/vrsim-page.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/main-job.sh >/dev/null
mkdir -p docs
cp out/vitrd-main.png docs/vitrd-demo.png
cp out/vitrd-main-view.png docs/vitrd-view.png
cp out/vitrd-room.png docs/vitrd-room.png
chmod 644 docs/vitrd-room.png
cp out/gizmod-view-pair.png docs/gizmod-view-video.png
cp out/gizmod-nano-view-pair.png docs/gizmod-view-nano.png
cp out/wearer-pair.png docs/wearer-pair.png
cp out/wearer-glass.png docs/wearer-glass.png
ctest --test-dir build -R '^vrsim_page_browser$' --output-on-failure >/dev/null
cp build/tests/web/vrsim-page.png docs/vrsim-page.png
echo "wrote docs/vitrd-demo.png, docs/vitrd-view.png, docs/vitrd-room.png, docs/gizmod-view-video.png, docs/gizmod-view-nano.png, docs/wearer-pair.png, docs/wearer-glass.png and docs/vrsim-page.png"

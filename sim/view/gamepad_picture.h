// A stand-in picture of the Steam client's gamepad interface, so the view shows the Steam overlays
// as panels and lines of text with transparent gaps between them (where the glass behind shows)
// rather than as flat colour. Deterministic: the same key and size give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wearer {

// w x h RGBA bytes, row 0 at the top, sRGB, straight (not premultiplied) alpha. The main window
// ("valve.steam.gamepadui.main") gets a top bar, a side menu, a feature panel and a row of tiles;
// every other key one rounded panel of text and buttons.
std::vector<uint8_t> gamepadPicture(const std::string& key, int w, int h);

}  // namespace wearer

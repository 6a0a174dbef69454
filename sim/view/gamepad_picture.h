// A stand-in picture of the Steam client's gamepad interface as it draws with glass on: opaque
// cards, buttons and text on transparent panel backgrounds, where the glass behind shows. Deterministic: the same key and size give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wearer {

// w x h RGBA bytes, row 0 at the top, sRGB, straight (not premultiplied) alpha. The main window
// ("valve.steam.gamepadui.main") gets a top bar, a side menu, a feature card and a row of tiles;
// every other key a line of text and a button. The cards and buttons lie where steamLayout puts them.
std::vector<uint8_t> gamepadPicture(const std::string& key, int w, int h);

}  // namespace wearer

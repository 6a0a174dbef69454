// Where the stand-in of the Steam gamepad interface puts its cards and buttons, in the pixels of
// each Steam overlay's texture (origin top-left, y down). The wearer's view draws the stand-in
// pictures from it, and the client stand-in writes vitrd's layer spec from the same rectangles,
// so every slab lies exactly under the card it raises and every plate under its button.
#pragma once

#include <string>
#include <vector>

namespace tzo {

struct LayoutRect {
  std::string id;        // the slab's or plate's id in the layer spec
  float x, y, w, h, r;   // Steam texture pixels; r the corner radius
};

struct SteamLayout {
  std::vector<LayoutRect> cards;    // opaque cards, raised as slabs; the focus moves among them
  std::vector<LayoutRect> buttons;  // opaque buttons, backed by flat plates
  float radius = 0;                 // the panel's corner radius
};

// The layout of the overlay `key` drawn w x h pixels: the main window ("valve.steam.gamepadui.main")
// has its feature card and a row of game tiles, every other overlay one text panel with a button.
SteamLayout steamLayout(const std::string& key, int w, int h);

// The main window's cards at its usual 1920 x 1080: what the interface's focus counts.
int mainWindowCards();

}  // namespace tzo

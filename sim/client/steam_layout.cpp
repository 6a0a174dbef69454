/*
 * Computes card and button rectangles from a texture size alone. steamLayout clamps the size, then
 * picks the main window's arrangement by exact key or the one-button panel for other keys.
 */
#include "steam_layout.h"

#include <algorithm>

namespace tzo {
namespace {

constexpr const char* kMainKey = "valve.steam.gamepadui.main";
constexpr int kTiles = 4;

SteamLayout mainWindow(int w, int h) {
  // Widths scale against 1920 and heights against 1080 separately, while gap follows the width
  // even where it separates rows.
  float s = static_cast<float>(w) / 1920.0f, t = static_cast<float>(h) / 1080.0f;
  float gap = 24 * s, top = 88 * t + gap, x0 = 340 * s + gap, right = static_cast<float>(w);
  float heroH = 430 * t;
  SteamLayout l;
  l.radius = 20 * s;
  l.cards.push_back({"featured", x0, top, right - x0, heroH, 24 * s});
  float rowY = top + heroH + gap, rowH = static_cast<float>(h) - rowY;
  // Three gaps part four tiles: at 1920 x 1080, x0 is 364, so (1556 - 72) / 4 = 371 pixels each.
  float tileW = (right - x0 - gap * (kTiles - 1)) / kTiles;
  for (int i = 0; i < kTiles; i++)
    l.cards.push_back({"game" + std::to_string(i + 1), x0 + i * (tileW + gap), rowY, tileW, rowH, 22 * s});
  l.buttons.push_back({"store", static_cast<float>(w) - 220 * s, 22 * t, 180 * s, 44 * t, 22 * t});
  l.buttons.push_back({"play", x0 + 640 * s, top + heroH - 110 * t, 240 * s, 64 * t, 32 * t});
  return l;
}

// One rounded panel of text with a button at its right end.
SteamLayout panel(int w, int h) {
  float u = static_cast<float>(std::min(w, h));
  float pad = u * 0.2f, size = std::max(4.0f, u * 0.16f);
  float buttonW = std::min(w * 0.22f, u * 2.2f);
  SteamLayout l;
  l.radius = u * 0.18f;
  l.buttons.push_back({"button", w - pad - buttonW, pad, buttonW, h - 2 * pad, size});
  return l;
}

}  // namespace

SteamLayout steamLayout(const std::string& key, int w, int h) {
  w = std::clamp(w, 1, 16384);
  h = std::clamp(h, 1, 16384);
  return key == kMainKey ? mainWindow(w, h) : panel(w, h);
}

// Counted from a real layout, so it follows kTiles: one feature card and four tiles make 5.
int mainWindowCards() { return static_cast<int>(steamLayout(kMainKey, 1920, 1080).cards.size()); }

}  // namespace tzo

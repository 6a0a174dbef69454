#include "gamepad_picture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "steam_layout.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace wearer {
namespace {

struct Rgba {
  float r, g, b, a;
};

// px must hold w * h * 4 floats, stored row by row from the top; roundRect relies on that size
// when it indexes.
struct Canvas {
  int w, h;
  std::vector<float> px;  // straight sRGB colour and alpha, 4 floats a pixel

  // Paints `c` over the pixels of a rounded rectangle (x, y, w, h, radius r, anti-aliased edge).
  void roundRect(float x, float y, float rw, float rh, float r, Rgba c) {
    // Clipping to the canvas lets callers pass shapes that stick out or lie wholly outside, for
    // which the loops don't run. Rounding outwards keeps partly covered edge pixels.
    int x0 = std::max(0, static_cast<int>(std::floor(x))),
        x1 = std::min(w, static_cast<int>(std::ceil(x + rw)));
    int y0 = std::max(0, static_cast<int>(std::floor(y))),
        y1 = std::min(h, static_cast<int>(std::ceil(y + rh)));
    // A larger radius would turn the inner box inside out. At half the shorter side the ends
    // become semicircles, as on the 44-high button with radius 22.
    r = std::min(r, std::min(rw, rh) / 2);
    for (int py = y0; py < y1; py++)
      for (int px0 = x0; px0 < x1; px0++) {
        // Signed distance to the rounded rectangle at the pixel's centre.
        float qx = std::fabs(px0 + 0.5f - (x + rw / 2)) - (rw / 2 - r);
        float qy = std::fabs(py + 0.5f - (y + rh / 2)) - (rh / 2 - r);
        // Beyond a corner both terms are positive and hypot measures to the corner's arc centre;
        // inside, the larger negative term counts. At the centre of a 100 x 40 shape with radius
        // 10, q is (-40, -10) and the result is -10 - 10 = -20, the distance to the nearest edge.
        float outside =
            std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
        // Turns distance into coverage over one pixel: 1 at half a pixel inside, 0.5 on the edge,
        // 0 at half a pixel outside.
        float cover = std::clamp(0.5f - outside, 0.0f, 1.0f) * c.a;
        if (cover <= 0) continue;
        float* d = &this->px[(static_cast<size_t>(py) * w + px0) * 4];
        // Source-over for straight alpha: 0.5 over 0.5 gives 0.75. Colours are weighted by their
        // alpha and divided by the result, so an edge over a transparent pixel keeps the pure
        // source colour instead of darkening.
        float a = cover + d[3] * (1 - cover);
        for (int k = 0; k < 3; k++) {
          float src = k == 0 ? c.r : k == 1 ? c.g : c.b;
          d[k] = a > 0 ? (src * cover + d[k] * d[3] * (1 - cover)) / a : 0;
        }
        // Stored after the colour loop, which still needs the old alpha.
        d[3] = a;
      }
  }
};

// A small deterministic hash, for word lengths.
float hash(int a, int b) {
  // Unsigned arithmetic wraps on overflow, where signed multiplication would be undefined.
  uint32_t v = static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  // The low 16 bits are scaled to 0 to 1, both ends included.
  return static_cast<float>(v & 0xffff) / 65535.0f;
}

// Lines of text as word-shaped bars, from (x, y) within `width`, `lines` lines of height `size`.
void text(Canvas& c, float x, float y, float width, int lines, float size, Rgba colour, int seed) {
  for (int l = 0; l < lines; l++) {
    // The last of several lines gets 60% of the width, like the end of a paragraph.
    float cx = x, end = x + width * (l == lines - 1 && lines > 1 ? 0.6f : 1.0f);
    for (int word = 0; cx < end; word++) {
      // A word is 1.2 to 4.7 times the line size long, so 12 to 47 pixels at size 10.
      float len = size * (1.2f + 3.5f * hash(seed * 31 + l, word));
      // A word that doesn't fit ends the line instead of being cut, so a very narrow width can
      // leave a line empty.
      if (cx + len > end) break;
      c.roundRect(cx, y + l * size * 1.6f, len, size * 0.7f, size * 0.2f, colour);
      cx += len + size * 0.45f;
    }
  }
}

// A word in the font's segment strokes (about 7 of its units tall), `size` pixels tall from (x, y).
void label(Canvas& c, float x, float y, float size, const char* text, Rgba colour) {
  // stb_easy_font writes 64 bytes a quad, four vertices of 16 bytes, so this holds 1024 quads; the
  // library stops when it is full.
  static std::vector<char> buffer(64 * 1024);
  // A copy, because the library takes a non-const char pointer.
  std::string t(text);
  int quads = stb_easy_font_print(0, 0, t.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
  float k = size / 7;
  for (int q = 0; q < quads; q++) {
    const float* v0 = reinterpret_cast<const float*>(&buffer[static_cast<size_t>(q) * 64]);
    // Vertex 2 lies 32 bytes in and is the corner opposite vertex 0, so the two span the stroke's
    // rectangle.
    const float* v2 = reinterpret_cast<const float*>(&buffer[static_cast<size_t>(q) * 64 + 32]);
    c.roundRect(x + v0[0] * k, y + v0[1] * k, (v2[0] - v0[0]) * k, (v2[1] - v0[1]) * k, 0, colour);
  }
}

const Rgba kCard{0.10f, 0.12f, 0.16f, 1.0f};
const Rgba kText{0.88f, 0.90f, 0.94f, 1.0f};
const Rgba kDim{0.55f, 0.60f, 0.68f, 1.0f};
const Rgba kAccent{0.10f, 0.55f, 0.95f, 1.0f};

// The panels' backgrounds stay transparent: the glass behind them is the interface's background.
// Cards, buttons and text are opaque, and lie where the shared layout says, which is where the
// client stand-in raises its slabs and plates.
void mainWindow(Canvas& c, const tzo::SteamLayout& l) {
  float s = static_cast<float>(c.w) / 1920.0f, t = static_cast<float>(c.h) / 1080.0f;
  // Top bar: its tabs, and the store button.
  label(c, 40 * s, 26 * t, 36 * t, "HOME", kText);
  label(c, 200 * s, 26 * t, 36 * t, "LIBRARY", kDim);
  label(c, 440 * s, 26 * t, 36 * t, "STORE", kDim);
  const tzo::LayoutRect& store = l.buttons[0];
  c.roundRect(store.x, store.y, store.w, store.h, store.r, kAccent);
  // Side menu.
  float top = 112 * t;
  for (int i = 0; i < 8; i++) {
    float y = top + 40 * t + i * 96 * t;
    if (y + 60 * t > c.h) break;
    if (i == 1) c.roundRect(16 * s, y - 14 * t, 308 * s, 64 * t, 14 * s, Rgba{0.20f, 0.25f, 0.33f, 1});
    c.roundRect(36 * s, y, 36 * s, 36 * t, 8 * s, i == 1 ? kAccent : kDim);
    static const char* const kMenu[8] = {"Home",  "Library",   "Store",    "Friends",
                                         "Media", "Downloads", "Settings", "Power"};
    label(c, 96 * s, y + 4 * t, 28 * t, kMenu[i], i == 1 ? kText : kDim);
  }
  // The feature card.
  const tzo::LayoutRect& hero = l.cards[0];
  c.roundRect(hero.x, hero.y, hero.w, hero.h, hero.r, Rgba{0.16f, 0.22f, 0.34f, 1});
  c.roundRect(hero.x + 40 * s, hero.y + 40 * t, 560 * s, hero.h - 80 * t, 18 * s, Rgba{0.36f, 0.28f, 0.52f, 1});
  label(c, hero.x + 640 * s, hero.y + 60 * t, 56 * t, "Featured", kText);
  text(c, hero.x + 640 * s, hero.y + 150 * t, 760 * s, 1, 34 * t, kText, 20);
  text(c, hero.x + 640 * s, hero.y + 220 * t, 760 * s, 3, 24 * t, kDim, 21);
  const tzo::LayoutRect& play = l.buttons[1];
  c.roundRect(play.x, play.y, play.w, play.h, play.r, kAccent);
  label(c, play.x + 60 * s, play.y + 16 * t, 32 * t, "Play", kText);
  // The game tiles, with gaps between them.
  const Rgba tint[4] = {
      {0.55f, 0.22f, 0.18f, 1}, {0.16f, 0.42f, 0.30f, 1}, {0.20f, 0.30f, 0.55f, 1}, {0.50f, 0.40f, 0.16f, 1}};
  for (size_t i = 1; i < l.cards.size(); i++) {
    const tzo::LayoutRect& tile = l.cards[i];
    c.roundRect(tile.x, tile.y, tile.w, tile.h, tile.r, kCard);
    c.roundRect(tile.x + 16 * s, tile.y + 16 * t, tile.w - 32 * s, tile.h * 0.62f, 14 * s, tint[(i - 1) % 4]);
    const char name[] = {'G', 'a', 'm', 'e', ' ', static_cast<char>('0' + i % 10), 0};
    label(c, tile.x + 24 * s, tile.y + tile.h * 0.62f + 36 * t, 30 * t, name, kText);
    text(c, tile.x + 24 * s, tile.y + tile.h * 0.62f + 90 * t, tile.w - 48 * s, 1, 22 * t, kDim, 29 + static_cast<int>(i));
  }
}

void panel(Canvas& c, const tzo::SteamLayout& l, int seed) {
  float u = static_cast<float>(std::min(c.w, c.h));
  float pad = u * 0.2f, size = std::max(4.0f, u * 0.16f);
  int lines = std::max(1, static_cast<int>((c.h - 2 * pad) / (size * 1.6f)));
  const tzo::LayoutRect& b = l.buttons[0];
  text(c, pad, pad, c.w - 3 * pad - b.w, std::min(lines, 3), size, kText, seed);
  c.roundRect(b.x, b.y, b.w, b.h, b.r, kAccent);
}

}  // namespace

std::vector<uint8_t> gamepadPicture(const std::string& key, int w, int h) {
  w = std::clamp(w, 1, 16384);
  h = std::clamp(h, 1, 16384);
  Canvas c{w, h, std::vector<float>(static_cast<size_t>(w) * h * 4, 0.0f)};
  tzo::SteamLayout layout = tzo::steamLayout(key, w, h);
  if (key == "valve.steam.gamepadui.main")
    mainWindow(c, layout);
  else
    panel(c, layout, static_cast<int>(key.size()));
  std::vector<uint8_t> out(c.px.size());
  for (size_t i = 0; i < out.size(); i++)
    out[i] = static_cast<uint8_t>(std::lround(std::clamp(c.px[i], 0.0f, 1.0f) * 255));
  return out;
}

}  // namespace wearer

// The pixel work of the dumps: straight alpha for the PNG files, the premultiplied copy the view
// samples, a two-eye texture's first-eye image, and the room map's channels and known mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "glass/render_layout.h"

namespace tzo::vitrd {

// Premultiplied RGBA bytes to straight alpha, in place: a colour byte c of a pixel whose alpha a is
// 1..254 becomes min(255, (c x 255 + a / 2) / a); alpha 0 and 255 leave the pixel as it is.
void unpremultiply(std::vector<uint8_t>& rgba);

// Straight RGBA bytes premultiplied: c' = (c x a + 127) / 255.
std::vector<uint8_t> premultiplied(const std::vector<uint8_t>& straight);

// A slab cell's first-eye half: where the render pass drew it in a two-eye texture (at twice the
// cell's x), and the column where it starts in the one-eye layout (the cell's own x).
struct CellCopy {
  PixelRect drawn;
  int x = 0;
};

// What the first eye of a two-eye texture shows, in the one-eye layout: a perEyeW x h image whose
// backdrop rows hold the first eye's columns [lo, hi) (transparent elsewhere, where the texture
// holds the second eye) and whose atlas rows hold each cell's first-eye half, put back at its own
// x. `full` is the whole (2 x perEyeW) x h texture.
std::vector<uint8_t> firstEyeImage(const std::vector<uint8_t>& full, int perEyeW, int h, int backdropH,
                                   int lo, int hi, const std::vector<CellCopy>& cells);

// The R, G, B bytes of every pixel of an RGBA image, and the alpha bytes alone.
std::vector<uint8_t> rgbOf(const std::vector<uint8_t>& rgba);
std::vector<uint8_t> alphaOf(const std::vector<uint8_t>& rgba);

// Texels of a one-channel image at 128 or more: those the room map counts as seen.
size_t countSeen(const std::vector<uint8_t>& alpha);

// The room map's known mask next to its dump P: P without a trailing ".png", then "-known.png".
std::string knownMaskPath(const std::string& path);

}  // namespace tzo::vitrd

/*
 * Converts and cuts up RGBA images held as byte vectors, four bytes per pixel. One pair of
 * functions moves colour between premultiplied and straight alpha, another splits an image into
 * its colour and alpha planes, and firstEyeImage assembles one eye's picture from a frame two eyes
 * wide. Except for unpremultiply, which works in place, the image functions return new buffers.
 */
#include "dump/dump_image.h"

#include <algorithm>
#include <cstring>

namespace tzo::vitrd {

void unpremultiply(std::vector<uint8_t>& rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    // Alpha 0 would divide by zero, and alpha 255 leaves the colour unchanged.
    if (a == 0 || a == 255) continue;
    // Adding a / 2 rounds to nearest: 64 at alpha 128 becomes 128. The cap handles colour larger
    // than its alpha.
    for (size_t c = 0; c < 3; c++) rgba[i + c] = uint8_t(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
  }
}

std::vector<uint8_t> premultiplied(const std::vector<uint8_t>& straight) {
  std::vector<uint8_t> out(straight);
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    unsigned a = out[i + 3];
    // Adding 127 rounds to nearest: 128 at alpha 128 gives 64.
    for (size_t c = 0; c < 3; c++) out[i + c] = uint8_t((out[i + c] * a + 127) / 255);
  }
  return out;
}

std::vector<uint8_t> firstEyeImage(const std::vector<uint8_t>& full, int perEyeW, int h, int backdropH,
                                   int lo, int hi, const std::vector<CellCopy>& cells) {
  const size_t fullW = size_t(perEyeW) * 2;
  // Starts fully transparent; pixels that no copy reaches stay so.
  std::vector<uint8_t> out(size_t(perEyeW) * size_t(h) * 4, 0);
  auto copy = [&](int fromX, int toX, int y, int n) {
    if (n <= 0 || y < 0 || y >= h) return;
    std::memcpy(&out[(size_t(y) * perEyeW + size_t(toX)) * 4], &full[(size_t(y) * fullW + size_t(fromX)) * 4],
                size_t(n) * 4);
  };
  lo = std::clamp(lo, 0, perEyeW);
  hi = std::clamp(hi, lo, perEyeW);
  for (int y = 0; y < std::min(backdropH, h); y++) copy(lo, lo, y, hi - lo);
  for (const CellCopy& c : cells) {
    const PixelRect& d = c.drawn;
    // A negative start would index before the row.
    if (c.x < 0 || d.x < 0 || d.w <= 0) continue;
    // Both the half as drawn and its place in the image must lie inside their widths.
    int n = std::min({d.w, perEyeW - c.x, int(fullW) - d.x});
    // Rows above backdropH belong to the backdrop, so cells begin below them.
    for (int y = std::max(d.y, backdropH); y < std::min(d.y + d.h, h); y++) copy(d.x, c.x, y, n);
  }
  return out;
}

std::vector<uint8_t> rgbOf(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  out.reserve(rgba.size() / 4 * 3);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return out;
}

std::vector<uint8_t> alphaOf(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  out.reserve(rgba.size() / 4);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.push_back(rgba[i + 3]);
  return out;
}

// Seen means alpha 128 or more.
size_t countSeen(const std::vector<uint8_t>& alpha) {
  return size_t(std::count_if(alpha.begin(), alpha.end(), [](uint8_t a) { return a >= 128; }));
}

std::string knownMaskPath(const std::string& path) {
  const std::string ext = ".png";
  // The match is case-sensitive: "a.png" and "a" both give "a-known.png".
  bool png = path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
  return (png ? path.substr(0, path.size() - ext.size()) : path) + "-known.png";
}

}  // namespace tzo::vitrd

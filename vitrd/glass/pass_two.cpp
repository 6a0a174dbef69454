#include "glass/pass_two.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tzo::vitrd {

namespace {

bool empty(const PassRect& r) { return r.w <= 0 || r.h <= 0; }

PassRect meet(const PassRect& a, const PassRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// `r` less `cut`: up to four disjoint pieces (above, below, left, right of it).
void subtract(const PassRect& r, const PassRect& cut, std::vector<PassRect>& out) {
  const PassRect m = meet(r, cut);
  if (empty(m)) {
    out.push_back(r);
    return;
  }
  const PassRect pieces[] = {{r.x, r.y, r.w, m.y - r.y},
                             {r.x, m.y + m.h, r.w, r.y + r.h - (m.y + m.h)},
                             {r.x, m.y, m.x - r.x, m.h},
                             {m.x + m.w, m.y, r.x + r.w - (m.x + m.w), m.h}};
  for (const PassRect& p : pieces)
    if (!empty(p)) out.push_back(p);
}

std::vector<PassRect> subtractAll(std::vector<PassRect> rects, const PassRect& cut) {
  std::vector<PassRect> out;
  for (const PassRect& r : rects) subtract(r, cut, out);
  return out;
}

// The pixels whose centres lie strictly inside the Steam-px box, with a pixel to spare.
PassRect pixelsWithin(float x0, float y0, float x1, float y1, float ox, float oy, float scale) {
  const float a = ox + x0 * scale, b = ox + x1 * scale, c = oy + y0 * scale, d = oy + y1 * scale;
  if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d))) return {};
  const int px0 = int(std::floor(a)) + 1, px1 = int(std::ceil(b)) - 1;
  const int py0 = int(std::floor(c)) + 1, py1 = int(std::ceil(d)) - 1;
  return {px0, py0, px1 - px0, py1 - py0};
}

// Every pixel a Steam-px box touches, with a pixel to spare.
PassRect pixelsTouching(const std::array<float, 4>& box, float ox, float oy, float scale) {
  const int px0 = int(std::floor(ox + box[0] * scale)) - 1, px1 = int(std::ceil(ox + box[2] * scale)) + 1;
  const int py0 = int(std::floor(oy + box[1] * scale)) - 1, py1 = int(std::ceil(oy + box[3] * scale)) + 1;
  return {px0, py0, px1 - px0, py1 - py0};
}

}  // namespace

PassTwoPieces splitPassTwo(const PassRect& region, const std::vector<ShapeSpec>& shapes, float originX,
                           float originY, float scale, float inner,
                           const std::vector<std::array<float, 4>>& holeCrops) {
  const PassTwoPieces whole{{}, {region}};
  if (empty(region) || !(scale > 0) || !std::isfinite(inner)) return whole;

  // Deeper than `inner` inside one shape is deeper than that in the union. Inside a rounded
  // rectangle that is its rectangle inset by `inner`, with corners of radius r - inner when the
  // radius is the larger; the inset by the radius then keeps clear of those corners.
  std::vector<PassRect> interior;
  for (size_t i = 0; i < shapes.size() && i < 8; i++) {
    const ShapeSpec& s = shapes[i];
    const float in = std::max(inner, 0.f) + std::max(s.r - std::max(inner, 0.f), 0.f);
    PassRect r = meet(
        pixelsWithin(s.x + in, s.y + in, s.x + s.w - in, s.y + s.h - in, originX, originY, scale), region);
    if (empty(r)) continue;
    std::vector<PassRect> parts{r};
    for (const auto& crop : holeCrops)
      parts = subtractAll(parts, pixelsTouching(crop, originX, originY, scale));
    interior.insert(interior.end(), parts.begin(), parts.end());
  }
  if (interior.empty()) return whole;

  std::vector<PassRect> band{region};
  for (const PassRect& r : interior) {
    band = subtractAll(band, r);
    if (int(band.size() + interior.size()) > kMaxPassTwoPieces) return whole;
  }
  if (int(band.size() + interior.size()) > kMaxPassTwoPieces) return whole;
  return {interior, band};
}

}  // namespace tzo::vitrd

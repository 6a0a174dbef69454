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

// `r` shrunk to whole 4 x 4 blocks of the target: the rasteriser shades a block at a time, so a
// block cut between two draws is shaded by both.
PassRect onBlocks(const PassRect& r) {
  if (empty(r)) return r;
  const auto down = [](int v) { return v >= 0 ? v / 4 * 4 : -((-v + 3) / 4 * 4); };
  const int x0 = -down(-r.x), y0 = -down(-r.y), x1 = down(r.x + r.w), y1 = down(r.y + r.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Every pixel a Steam-px box touches, with a pixel to spare.
PassRect pixelsTouching(const std::array<float, 4>& box, float ox, float oy, float scale) {
  const int px0 = int(std::floor(ox + box[0] * scale)) - 1, px1 = int(std::ceil(ox + box[2] * scale)) + 1;
  const int py0 = int(std::floor(oy + box[1] * scale)) - 1, py1 = int(std::ceil(oy + box[3] * scale)) + 1;
  return {px0, py0, px1 - px0, py1 - py0};
}

}  // namespace

namespace {

// The split with each shape's interior as one rectangle, or (`cross`) as the two bars of a cross
// that reach into the flat sides past the corners.
PassTwoPieces split(const PassRect& region, const std::vector<ShapeSpec>& shapes, float originX, float originY,
                    float scale, float inner, const std::vector<std::array<float, 4>>& holeCrops, bool cross) {
  const PassTwoPieces whole{{}, {region}};
  // Deeper than `inner` inside one shape is deeper than that in the union. Inside a rounded
  // rectangle that is its rectangle inset by `inner`, with corners of radius r - inner when the
  // radius is the larger; the inset by the radius then keeps clear of those corners, and so does
  // a bar inset by `inner` across the sides and by the radius along them.
  std::vector<PassRect> interior;
  const float in = std::max(inner, 0.f);
  for (size_t i = 0; i < shapes.size() && i < 8; i++) {
    const ShapeSpec& s = shapes[i];
    const float corner = in + std::max(s.r - in, 0.f);
    const auto inset = [&](float ix, float iy) {
      return onBlocks(meet(pixelsWithin(s.x + ix, s.y + iy, s.x + s.w - ix, s.y + s.h - iy, originX, originY, scale),
                           region));
    };
    // The cross as its bar across the sides and what the other bar adds above and below it, so
    // that no pixel is drawn twice.
    std::vector<PassRect> parts{inset(corner, corner)};
    if (cross && corner > in) {
      const PassRect bar = inset(in, corner);
      parts = {};
      subtract(inset(corner, in), bar, parts);
      if (!empty(bar)) parts.push_back(bar);
    }
    parts.erase(std::remove_if(parts.begin(), parts.end(), empty), parts.end());
    for (const auto& crop : holeCrops) parts = subtractAll(parts, pixelsTouching(crop, originX, originY, scale));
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

}  // namespace

PassTwoPieces splitPassTwo(const PassRect& region, const std::vector<ShapeSpec>& shapes, float originX,
                           float originY, float scale, float inner,
                           const std::vector<std::array<float, 4>>& holeCrops) {
  if (empty(region) || !(scale > 0) || !std::isfinite(inner)) return {{}, {region}};
  // The cross leaves less to the band; when it makes too many pieces, one rectangle per shape.
  PassTwoPieces p = split(region, shapes, originX, originY, scale, inner, holeCrops, true);
  if (p.interior.empty()) p = split(region, shapes, originX, originY, scale, inner, holeCrops, false);
  return p;
}

}  // namespace tzo::vitrd

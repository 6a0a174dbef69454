/*
 * Tiles a rectangle around holes: it collects each hole's horizontal and vertical reach, cuts rows
 * at the vertical ends, then cuts each row at the horizontal ends of the reaches it meets.
 * Unusable input or too many pieces gives back the uncut rectangle, so the result covers the same
 * pixels either way.
 */
#include "glass/hole_cuts.h"

#include <algorithm>
#include <cmath>

namespace tzo::vitrd {

namespace {

struct Span {
  int lo = 0, hi = 0;  // target pixels, hi excluded
};

// A hole caster's reach along one axis, in target pixels cut to [lo, hi); false when it is not
// finite or misses it.
bool reachSpan(float a0, float a1, float origin, float scale, int lo, int hi, Span& s) {
  const float t0 = std::floor(origin + a0 * scale) - 2, t1 = std::ceil(origin + a1 * scale) + 2;
  if (!std::isfinite(t0) || !std::isfinite(t1)) return false;
  s.lo = int(std::max(float(lo), t0));
  s.hi = int(std::min(float(hi), t1));
  return s.hi > s.lo;
}

// The cut positions inside [lo, hi): its ends and every span's ends, sorted, once each.
std::vector<int> cuts(const std::vector<Span>& spans, int lo, int hi) {
  std::vector<int> at = {lo, hi};
  for (const Span& s : spans) at.insert(at.end(), {s.lo, s.hi});
  std::sort(at.begin(), at.end());
  // Shared ends collapse into one cut, so no piece has zero width or height.
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

}  // namespace

std::vector<PixelRect> cutAtHoles(const PixelRect& r, float originX, float originY, float scale,
                                  const std::vector<Caster>& casters) {
  const std::vector<PixelRect> whole = {r};
  if (r.empty() || !(scale > 0) || !std::isfinite(scale)) return whole;
  std::vector<Span> xs, ys;
  bool anyHole = false;
  for (size_t i = 0; i < casters.size() && i < size_t(kMaxCasters); i++) {
    const Caster& c = casters[i];
    if (!c.hole) continue;
    anyHole = true;
    float x0 = c.cx - c.hw - c.soft, x1 = c.cx + c.hw + c.soft;
    float y0 = c.cy + c.down - c.hh - c.soft, y1 = c.cy + c.down + c.hh + c.soft;
    // A crop without width is ignored; otherwise the reach grows to take it in.
    if (c.crop.x1 > c.crop.x0) {
      x0 = std::min(x0, c.crop.x0), x1 = std::max(x1, c.crop.x1);
      y0 = std::min(y0, c.crop.y0), y1 = std::max(y1, c.crop.y1);
    }
    if (!std::isfinite(x0 + x1 + y0 + y1)) return whole;
    Span sx, sy;
    if (reachSpan(x0, x1, originX, scale, r.x, r.x + r.w, sx) &&
        reachSpan(y0, y1, originY, scale, r.y, r.y + r.h, sy)) {
      // Both lists grow together, so index k means the same hole in xs and ys, which the row loop
      // below relies on.
      xs.push_back(sx);
      ys.push_back(sy);
    }
  }
  if (!anyHole || xs.empty()) return whole;

  std::vector<PixelRect> pieces;
  const std::vector<int> rows = cuts(ys, r.y, r.y + r.h);
  for (size_t i = 0; i + 1 < rows.size(); i++) {
    const int y0 = rows[i], y1 = rows[i + 1];
    // Rows are cut at the ends of each reach, so a reach that meets this row spans its full
    // height. One hole well inside the rectangle gives 1 + 3 + 1 = 5 pieces.
    std::vector<Span> met;
    for (size_t k = 0; k < ys.size(); k++)
      if (ys[k].lo < y1 && ys[k].hi > y0) met.push_back(xs[k]);
    const std::vector<int> cols = met.empty() ? std::vector<int>{r.x, r.x + r.w} : cuts(met, r.x, r.x + r.w);
    for (size_t j = 0; j + 1 < cols.size(); j++)
      pieces.push_back({cols[j], y0, cols[j + 1] - cols[j], y1 - y0});
    if (pieces.size() > size_t(kMaxHoleCuts)) return whole;
  }
  return pieces;
}

}  // namespace tzo::vitrd

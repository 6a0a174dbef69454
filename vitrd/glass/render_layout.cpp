/*
 * Maps Steam-px geometry and slot state to target pixel rectangles, and decides whether and in how
 * many passes a piece is drawn. The functions keep no state, so equal arguments give equal
 * results. Rectangles are clipped through intersect, which turns every miss into the same all-zero
 * rectangle, and innerBand yields the `inner` that usesTwoPasses weighs against the cover's size.
 */
#include "glass/render_layout.h"

#include <algorithm>
#include <cmath>

#include "glass/slab_slot.h"
#include "motion/phase_anim.h"
#include "spec/plate_slot.h"

namespace tzo::vitrd {

namespace {

// A float pixel edge as an int, without overflowing on absurd inputs; not a number gives 0.
int edge(double v) { return std::isnan(v) ? 0 : int(std::clamp(v, -1e9, 1e9)); }

}  // namespace

// Rectangles that only touch count as not meeting, so no negative or zero side gets out.
PixelRect intersect(const PixelRect& r, const PixelRect& clip) {
  const int x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
  const int x1 = std::min(r.x + r.w, clip.x + clip.w), y1 = std::min(r.y + r.h, clip.y + clip.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// For width 200 and crop 0.1 to 0.8, both eyes render columns 20 to 160, and the second eye's copy
// is shifted by 140.
EyeColumns eyeColumns(int backdropW, int eyes, float cropLo, float cropHi, int eye) {
  EyeColumns c{0, backdropW, 0};
  if (eyes != 2 || backdropW < 1) return c;
  // The crop arrives as single-precision fractions: 0.8 is stored as 0.80000001, whose product with
  // 200 would round up to 161. A product this close to a whole column is that column, as the
  // client computes it from the published crop.
  auto column = [backdropW](float f) {
    const double p = double(backdropW) * f;
    return std::fabs(p - std::round(p)) < 1e-3 ? std::round(p) : p;
  };
  // Holding lo to the last column leaves room for hi at lo + 1, so even a reversed or NaN crop
  // yields at least one column and the second clamp's bounds stay in order.
  c.lo = std::clamp(edge(std::floor(column(cropLo))), 0, backdropW - 1);
  c.hi = std::clamp(edge(std::ceil(column(cropHi))), c.lo + 1, backdropW);
  c.offset = eye * (c.hi - c.lo);
  return c;
}

Box shapesBox(const std::vector<ShapeSpec>& shapes) {
  const size_t n = std::min(shapes.size(), size_t(kMaxCoverShapes));
  if (n == 0) return {};
  // Seeded from the first shape, not from zeros, which would pull the surface's origin into the
  // box.
  Box b{shapes[0].x, shapes[0].y, shapes[0].x + shapes[0].w, shapes[0].y + shapes[0].h};
  for (size_t i = 1; i < n; i++) {
    b.x0 = std::min(b.x0, shapes[i].x);
    b.y0 = std::min(b.y0, shapes[i].y);
    b.x1 = std::max(b.x1, shapes[i].x + shapes[i].w);
    b.y1 = std::max(b.y1, shapes[i].y + shapes[i].h);
  }
  return b;
}

float smallestSide(const std::vector<ShapeSpec>& shapes) {
  const size_t n = std::min(shapes.size(), size_t(kMaxCoverShapes));
  if (n == 0) return 0;
  float side = std::min(shapes[0].w, shapes[0].h);
  for (size_t i = 1; i < n; i++) side = std::min(side, std::min(shapes[i].w, shapes[i].h));
  return side;
}

// A box from 10.2 to 20.5 at scale 2 spans 20.4 to 41, so it covers pixels 19 up to 42 before
// clipping.
PixelRect pixelRegion(const Box& b, float scale, const PixelRect& clip) {
  const double x0 = std::floor(double(b.x0) * scale) - 1, y0 = std::floor(double(b.y0) * scale) - 1;
  const double x1 = std::ceil(double(b.x1) * scale) + 1, y1 = std::ceil(double(b.y1) * scale) + 1;
  // NaN fails every comparison: such a box covers nothing.
  if (!(x1 > x0) || !(y1 > y0)) return {};
  // Each edge is held within 1e9 of zero, so the difference is at most 2e9 and still fits an int.
  const int ix0 = edge(x0), iy0 = edge(y0);
  return intersect({ix0, iy0, edge(x1) - ix0, edge(y1) - iy0}, clip);
}

// Slot positions are in one-eye widths, so x doubles too: x 50, w 30 puts the first eye at 100 and
// the second at 130.
PixelRect cellForEye(const SlabSlot& slot, int eyes, int eye) {
  if (eyes == 2) return {2 * slot.x + eye * slot.w, slot.y, slot.w, slot.h};
  return {slot.x, slot.y, slot.w, slot.h};
}

PixelRect cellClearRect(const SlabSlot& slot, int eyes, int textureW, int backdropH, int textureH) {
  const int x = eyes == 2 ? 2 * slot.x : slot.x;
  const int w = eyes == 2 ? 2 * slot.w : slot.w;
  // Clipping at backdropH keeps the margin of a topmost cell from erasing the backdrop's last row.
  return intersect({x - 1, slot.y - 1, w + 2, slot.h + 2}, {0, backdropH, textureW, textureH - backdropH});
}

// The wider of the dark band's reach and the bezel, plus 1.5 quarter-resolution pixels and 2 px.
// Dark width 4, bezel 20, side 100 and scale 1 give max(6.4, 20) + 6 + 2 = 28.
float innerBand(float darkWPx, float bezelPx, float smallestSide, float scale) {
  return std::max(1.6f * std::max(darkWPx, 2.f), std::min(smallestSide / 2, bezelPx)) + 1.5f / (scale / 4) +
         2;
}

// Two passes need more than 8 quarter-resolution pixels between the bands. With inner 28 at scale
// 1, 56 + 32 = 88 passes for side 100 but not for 80.
bool usesTwoPasses(float inner, float smallestSide, float scale, int debugView) {
  return debugView == 0 && 2 * inner + 8 / (scale / 4) < smallestSide;
}

float plateExitFade(const PlateSlot& p, uint64_t now) {
  // Must come before the subtraction below, which is unsigned and would wrap for a start still
  // ahead.
  if (p.exitStartNs == 0 || now < p.exitStartNs) return 1;
  if (!(p.spec.exitMs > 0)) return 0;
  const double ms = double(now - p.exitStartNs) / 1e6;
  return float(std::clamp(1 - ms / double(p.spec.exitMs), 0.0, 1.0));
}

float plateProgress(const PlateSlot& p, float pin) {
  return pinnedProgress(pin, p.phase.on ? p.phase.value : 1);
}

// Progress and fade are tested separately, not as a product: 0.04 and 0.04 still count as visible.
bool plateVisible(const PlateSlot& p, float pin, uint64_t now) {
  return plateProgress(p, pin) > kVisibleProgress && plateExitFade(p, now) > kVisibleProgress;
}

float slabProgress(const SlabSlot& s, float pin) {
  return pinnedProgress(pin, s.phase.on ? s.phase.value : 1);
}

// An element larger than the surface gets a negative position when centred: width 500 on 400 gives
// x = -50.
void slabPosition(const SlabSpec& slab, float steamW, float steamH, float ew, float eh, float& x, float& y) {
  if (slab.placed) {
    x = slab.x;
    y = slab.y;
  } else {
    x = (steamW - ew) / 2;
    y = (steamH - eh) / 2;
  }
}

}  // namespace tzo::vitrd

#include "glass/damage.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "glass/material_uniforms.h"

namespace tzo::vitrd {

namespace {

// The bezel width the glass uses beside a corner of radius r (glass.frag's B).
float bezelBeside(float bezel, float r) { return std::max(1.f, std::min(bezel, std::max(r, 6.f))); }

bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool samePlace(const ShapeSpec& a, const ShapeSpec& b) {
  return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.w, b.w) && sameBits(a.h, b.h);
}

// The four corners of a shape: reaching `in` into it along both sides and `out` beyond them.
void addCorners(const ShapeSpec& s, float in, float out, std::vector<Box>& boxes) {
  const float x0 = s.x, y0 = s.y, x1 = s.x + s.w, y1 = s.y + s.h;
  boxes.push_back({x0 - out, y0 - out, x0 + in, y0 + in});
  boxes.push_back({x1 - in, y0 - out, x1 + out, y0 + in});
  boxes.push_back({x0 - out, y1 - in, x0 + in, y1 + out});
  boxes.push_back({x1 - in, y1 - in, x1 + out, y1 + out});
}

// The band along a shape's sides: `in` into it and `out` beyond, as four strips (one box when the
// band meets itself across the shape).
void addBand(const ShapeSpec& s, float in, float out, std::vector<Box>& boxes) {
  const Box outer{s.x - out, s.y - out, s.x + s.w + out, s.y + s.h + out};
  const Box hole{s.x + in, s.y + in, s.x + s.w - in, s.y + s.h - in};
  if (!(hole.x1 > hole.x0) || !(hole.y1 > hole.y0)) {
    boxes.push_back(outer);
    return;
  }
  boxes.push_back({outer.x0, outer.y0, outer.x1, hole.y0});
  boxes.push_back({outer.x0, hole.y1, outer.x1, outer.y1});
  boxes.push_back({outer.x0, hole.y0, hole.x0, hole.y1});
  boxes.push_back({hole.x1, hole.y0, outer.x1, hole.y1});
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

double area(const PixelRect& r) { return double(r.w) * double(r.h); }

PixelRect joined(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void DamageArea::add(const DamageArea& other) {
  if (whole) return;
  if (other.whole) {
    whole = true;
    boxes.clear();
    return;
  }
  boxes.insert(boxes.end(), other.boxes.begin(), other.boxes.end());
}

DamageArea shapeDamage(const std::vector<ShapeSpec>& before, const std::vector<ShapeSpec>& after,
                       const ShapeReach& reach) {
  DamageArea d;
  const size_t n = std::min(after.size(), size_t(kMaxCoverShapes));
  if (std::min(before.size(), size_t(kMaxCoverShapes)) != n) return {true, {}};
  const float down = std::fabs(reach.shadowY);
  for (size_t i = 0; i < n; i++) {
    const ShapeSpec &a = before[i], &b = after[i];
    if (!samePlace(a, b)) return {true, {}};
    const float ra = clampedRadius(a.w, a.h, a.r), rb = clampedRadius(b.w, b.h, b.r);
    if (sameBits(ra, rb)) continue;
    // Outside its corners a rounded box's distance does not depend on the radius; the bezel does.
    const float out = reach.outward + down + reach.margin;
    const float widest = std::max(ra, rb);
    if (sameBits(bezelBeside(reach.bezel, ra), bezelBeside(reach.bezel, rb))) {
      addCorners(b, widest + down + reach.margin, out, d.boxes);
    } else {
      const float band = std::max({reach.inner, reach.bezel, widest});
      addBand(b, band + down + reach.margin, out, d.boxes);
    }
  }
  for (const Box& box : d.boxes)
    if (!std::isfinite(box.x0 + box.y0 + box.x1 + box.y1)) return {true, {}};
  return d;
}

void FrameKey::add(float v) { bits.push_back(std::bit_cast<uint32_t>(v)); }
void FrameKey::add(int v) { bits.push_back(uint32_t(v)); }
void FrameKey::add(unsigned v) { bits.push_back(v); }

Redraw planRedraw(RingDamage& ring, int index, unsigned fb, const FrameKey* key, const std::vector<ShapeSpec>& shapes,
                  const ShapeReach& reach) {
  DamageArea frame;
  if (!key || !ring.lastKnown || !(ring.lastKey == *key))
    frame.whole = true;
  else
    frame = shapeDamage(ring.lastShapes, shapes, reach);
  const size_t at = size_t(std::clamp(index, 0, int(ring.pending.size()) - 1));
  // A target drawn through another framebuffer (a new ring) holds nothing to build on.
  if (ring.drawnFb[at] != fb) ring.pending[at] = {true, {}};
  for (DamageArea& p : ring.pending) p.add(frame);
  Redraw r{ring.pending[at], frame, 0};
  // The last frame's target holds that frame; copied, it lacks only this frame's damage.
  if (r.target.whole && !frame.whole && ring.lastIndex >= 0 && size_t(ring.lastIndex) != at) {
    r.copyFromFb = ring.drawnFb[size_t(ring.lastIndex)];
    r.target = frame;
  }
  ring.pending[at] = {};
  ring.drawnFb[at] = fb;
  ring.lastIndex = int(at);
  ring.lastKnown = key != nullptr;
  if (key) ring.lastKey = *key;
  ring.lastShapes = shapes;
  ring.frame = frame;
  return r;
}

void forgetRing(RingDamage& ring) {
  ring.lastKnown = false;
  ring.lastIndex = -1;
  for (DamageArea& p : ring.pending) p = {true, {}};
}

void forgetNewTargets(RingDamage& ring, const std::array<bool, 3>& cleared) {
  for (size_t i = 0; i < cleared.size(); i++) {
    if (cleared[i]) continue;
    ring.pending[i] = {true, {}};
    if (ring.lastIndex == int(i)) ring.lastIndex = -1;
  }
}

std::vector<PixelRect> damageRects(const DamageArea& damage, float scale, const PixelRect& bounds) {
  if (damage.whole) return {bounds};
  std::vector<PixelRect> rects;
  for (const Box& b : damage.boxes) {
    if (!std::isfinite(b.x0 + b.y0 + b.x1 + b.y1)) return {bounds};
    PixelRect r = pixelRegion(b, scale, bounds);
    if (r.empty()) continue;
    // What the new rectangle meets is taken into it where their common box costs little more than
    // both (corners of a small shape), until it meets no other such; the strips of a band stay
    // apart, sharing only their ends, which are drawn twice to the same pixels.
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t i = 0; i < rects.size(); i++)
        if (overlaps(rects[i], r) && area(joined(rects[i], r)) <= 1.25 * (area(rects[i]) + area(r))) {
          r = joined(rects[i], r);
          rects.erase(rects.begin() + long(i));
          merged = true;
          break;
        }
    }
    rects.push_back(r);
  }
  return rects;
}

}  // namespace tzo::vitrd

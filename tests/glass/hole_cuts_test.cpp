// cutAtHoles: the pieces tile the rectangle, and every piece that lies off a hole's reach is one
// the glass would draw without the holes program (casterReaches says no).
#include "glass/hole_cuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "steps/glass_draw.h"

using namespace tzo::vitrd;

namespace {

Caster holeAt(float cx, float cy) {
  Caster c;
  c.hole = true;
  c.cx = cx, c.cy = cy, c.hw = 10, c.hh = 6;
  c.soft = 4, c.down = 3;
  c.crop = {cx - 12, cy - 8, cx + 12, cy + 8};
  return c;
}

Caster shadowAt(float cx, float cy) {
  Caster c = holeAt(cx, cy);
  c.hole = false;
  c.crop = {};
  return c;
}

long long area(const PixelRect& r) { return (long long)r.w * r.h; }

bool meets(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The pieces cover `r` once: inside it, disjoint, their areas adding up to its own.
void expectTiles(const PixelRect& r, const std::vector<PixelRect>& pieces, const char* what) {
  long long sum = 0;
  for (size_t i = 0; i < pieces.size(); i++) {
    const PixelRect& p = pieces[i];
    EXPECT_FALSE(p.empty()) << what;
    EXPECT_TRUE(p.x >= r.x && p.y >= r.y && p.x + p.w <= r.x + r.w && p.y + p.h <= r.y + r.h) << what;
    for (size_t j = i + 1; j < pieces.size(); j++) EXPECT_FALSE(meets(p, pieces[j])) << what;
    sum += area(p);
  }
  EXPECT_EQ(sum, area(r)) << what;
}

// Whether the glass's own test lets any hole reach the piece (its box in local Steam px, a pixel
// wider each side, as the draw computes it).
bool holeReaches(const PixelRect& p, float ox, float oy, float scale, const std::vector<Caster>& casters) {
  const float x0 = (float(p.x - 1) - ox) / scale, x1 = (float(p.x + p.w + 1) - ox) / scale;
  const float y0 = (float(p.y - 1) - oy) / scale, y1 = (float(p.y + p.h + 1) - oy) / scale;
  for (const Caster& c : casters)
    if (c.hole && casterReaches(c, x0, y0, x1, y1)) return true;
  return false;
}

TEST(CutAtHoles, PiecesTileTheRectangleAndHolesOnlyReachTheirOwn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Caster broken = holeAt(50, 50);
  broken.cx = nan;
  std::vector<Caster> diagonal;
  for (int i = 0; i < 16; i++) diagonal.push_back(holeAt(20.f + 30 * i, 20.f + 30 * i));
  struct Case {
    const char* what;
    PixelRect r;
    float ox, oy, scale;
    std::vector<Caster> casters;
    size_t pieces;       // how many; 0 for more than one, checked by the reach test
    long long holeArea;  // at most this many pixels take the holes program
  } cases[] = {
      {"no caster", {0, 0, 200, 100}, 0, 0, 1, {}, 1, 0},
      {"shadows only", {0, 0, 200, 100}, 0, 0, 1, {shadowAt(50, 50), shadowAt(150, 50)}, 1, 0},
      {"a hole outside the rectangle", {0, 0, 200, 100}, 0, 0, 1, {holeAt(500, 50)}, 1, 0},
      {"one hole in the middle: a row above, three pieces beside and on it, a row below",
       {0, 0, 200, 100},
       0,
       0,
       1,
       {holeAt(100, 50)},
       5,
       35 * 25},
      {"at the headset's scale, off the target's origin",
       {40, 30, 900, 300},
       40,
       30,
       0.75f,
       {holeAt(300, 120), shadowAt(600, 200)},
       5,
       30 * 25},
      {"two holes on one row", {0, 0, 400, 100}, 0, 0, 1, {holeAt(100, 50), holeAt(300, 50)}, 0, 2 * 35 * 25},
      {"a caster that is not finite", {0, 0, 200, 100}, 0, 0, 1, {broken}, 1, 200 * 100},
      {"sixteen holes on a diagonal: too many pieces", {0, 0, 520, 520}, 0, 0, 1, diagonal, 1, 520 * 520},
  };
  for (const Case& c : cases) {
    const std::vector<PixelRect> pieces = cutAtHoles(c.r, c.ox, c.oy, c.scale, c.casters);
    expectTiles(c.r, pieces, c.what);
    if (c.pieces) {
      EXPECT_EQ(pieces.size(), c.pieces) << c.what;
    }
    long long holes = 0;
    for (const PixelRect& p : pieces) {
      if (holeReaches(p, c.ox, c.oy, c.scale, c.casters)) holes += area(p);
    }
    EXPECT_LE(holes, c.holeArea) << c.what;
  }
}

TEST(CutAtHoles, NoScaleOrAnEmptyRectangleIsLeftWhole) {
  const std::vector<Caster> hole = {holeAt(100, 50)};
  for (float scale : {0.f, -1.f, std::numeric_limits<float>::infinity()}) {
    const std::vector<PixelRect> pieces = cutAtHoles({0, 0, 200, 100}, 0, 0, scale, hole);
    ASSERT_EQ(pieces.size(), 1u) << scale;
    EXPECT_EQ(pieces[0], (PixelRect{0, 0, 200, 100})) << scale;
  }
  EXPECT_EQ(cutAtHoles({0, 0, 0, 100}, 0, 0, 1, hole).size(), 1u);
}

}  // namespace

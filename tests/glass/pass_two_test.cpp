// The split of a cover's pass 2: every pixel of the region drawn exactly once by the band or by
// the interior, and every interior pixel deep enough inside and outside every hole crop.
#include "glass/pass_two.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tzo::vitrd;

namespace {

// Signed distance to a rounded rectangle centred on the origin, with half sizes bx, by and corner
// radius r: negative inside, zero on the edge. Folding by fabs handles all four corners as one.
// With half sizes 100 and 50 and r 40, the centre gives qx -60 and qy -10, so 0 - 10 - 40 = -50,
// the distance to the nearer sides.
float sdRoundRect(float px, float py, float bx, float by, float r) {
  const float qx = std::fabs(px) - bx + r, qy = std::fabs(py) - by + r;
  return std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
}

// Starting from 1e9 makes an empty list read as far outside. Where shapes overlap, the minimum can
// understate the depth in their union but not overstate it, so a check against it errs on the
// strict side.
float unionDistance(const std::vector<ShapeSpec>& shapes, float x, float y) {
  float d = 1e9f;
  for (const ShapeSpec& s : shapes)
    d = std::min(d, sdRoundRect(x - (s.x + s.w / 2), y - (s.y + s.h / 2), s.w / 2, s.h / 2, s.r));
  return d;
}

// Right and bottom edges are exclusive, so two rectangles that share an edge do not both claim a
// pixel.
bool inside(const PassRect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

struct Case {
  const char* what;
  std::vector<ShapeSpec> shapes;
  std::vector<std::array<float, 4>> crops;
  float ox, oy, scale, inner;
  bool split;  // an interior is expected
};

TEST(PassTwoSplit, EveryPixelOnceAndTheInteriorDeepAndOutsideTheHoles) {
  const PassRect region{3, 2, 150, 90};
  const Case cases[] = {
      {"one shape", {{10, 10, 180, 100, 24}}, {}, 0, 0, 0.75f, 40, true},
      {"radius above the band", {{10, 10, 180, 100, 40}}, {}, 0, 0, 0.75f, 20, true},
      {"shifted origin, fractional scale", {{0, 0, 190, 110, 10}}, {}, 7.3f, -2.6f, 0.7f, 30.5f, true},
      {"two overlapping shapes", {{10, 10, 120, 100, 20}, {80, 30, 110, 70, 30}}, {}, 0, 0, 0.75f, 25, true},
      {"a hole crop inside", {{10, 10, 180, 100, 24}}, {{60, 40, 100, 70}}, 0, 0, 0.75f, 30, true},
      {"too small for its band", {{10, 10, 60, 40, 10}}, {}, 0, 0, 0.75f, 30, false},
      {"holes everywhere",
       {{10, 10, 180, 100, 24}},
       {{50, 40, 52, 42},
        {60, 40, 62, 42},
        {70, 40, 72, 42},
        {80, 40, 82, 42},
        {90, 40, 92, 42},
        {100, 40, 102, 42},
        {110, 40, 112, 42},
        {120, 40, 122, 42}},
       0,
       0,
       0.75f,
       20,
       false},
      {"no shapes", {}, {}, 0, 0, 0.75f, 20, false},
      {"not a number", {{10, 10, 180, 100, 24}}, {}, 0, 0, NAN, 20, false},
  };
  for (const Case& c : cases) {
    const PassTwoPieces p = splitPassTwo(region, c.shapes, c.ox, c.oy, c.scale, c.inner, c.crops);
    EXPECT_EQ(!p.interior.empty(), c.split) << c.what;
    EXPECT_LE(int(p.interior.size() + p.band.size()), kMaxPassTwoPieces) << c.what;
    // Goes two pixels past the region on each side, so that a piece spilling over the edge is
    // caught as well as a gap within it.
    for (int y = region.y - 2; y < region.y + region.h + 2; y++)
      for (int x = region.x - 2; x < region.x + region.w + 2; x++) {
        // Counted rather than merely looked for: two overlapping bands give 2 and fail the sum
        // below.
        const int bands = int(
            std::count_if(p.band.begin(), p.band.end(), [&](const PassRect& r) { return inside(r, x, y); }));
        const bool deep = std::any_of(p.interior.begin(), p.interior.end(),
                                      [&](const PassRect& r) { return inside(r, x, y); });
        const bool inRegion = inside(region, x, y);
        ASSERT_EQ(bands + (deep ? 1 : 0), inRegion ? 1 : 0) << c.what << " at " << x << ", " << y;
        if (!deep) continue;
        // Takes the pixel's centre back into the shapes' units, in which the crops and the inner
        // depth are also given. At scale 0.75 and origin 0, pixel 60 maps to 60.5 / 0.75 = 80.67.
        const float lx = (float(x) + 0.5f - c.ox) / c.scale, ly = (float(y) + 0.5f - c.oy) / c.scale;
        ASSERT_LT(unionDistance(c.shapes, lx, ly), -c.inner) << c.what << " at " << x << ", " << y;
        for (const auto& crop : c.crops)
          ASSERT_FALSE(lx >= crop[0] && ly >= crop[1] && lx < crop[2] && ly < crop[3])
              << c.what << " in a crop";
      }
  }
}

// A corner radius larger than the band leaves only the corners to it: along the flat sides the
// interior starts at the band's depth, not at the radius's.
TEST(PassTwoSplit, TheInteriorReachesTheFlatSidesPastLargeCorners) {
  const std::vector<ShapeSpec> shapes = {{0, 0, 200, 100, 40}};
  const PassTwoPieces p = splitPassTwo({0, 0, 200, 100}, shapes, 0, 0, 1, 10, {});
  const struct {
    int x, y;
    bool deep;
  } pixels[] = {{13, 50, true}, {100, 13, true}, {186, 50, true}, {100, 86, true},
                {8, 50, false}, {14, 14, false}, {185, 85, false}};
  // At scale 1, pixel 13 has its centre 13.5 from the side, past the depth of 10, while pixel 8
  // has only 8.5. Pixel (14, 14) lies 25.5 from the corner's arc centre on both axes, 36.06 in
  // all, so it is just 40 - 36.06 = 3.94 deep and belongs to the band.
  for (const auto& q : pixels) {
    const bool deep = std::any_of(p.interior.begin(), p.interior.end(),
                                  [&](const PassRect& r) { return inside(r, q.x, q.y); });
    EXPECT_EQ(deep, q.deep) << q.x << ", " << q.y;
  }
}

}  // namespace

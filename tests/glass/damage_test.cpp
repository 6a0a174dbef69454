// The damage of a cover's shape change and the ring's bookkeeping of it, without GL: which boxes a
// change damages, and what each target of the ring lacks after frames drawn into the others.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "glass/damage.h"

using namespace tzo::vitrd;

namespace {

const ShapeReach kReach{/*bezel*/ 14, /*inner*/ 30, /*shadowY*/ 3, /*outward*/ 12, /*margin*/ 5};

// Whether the point lies in one of the area's boxes (or the area is whole).
bool covers(const DamageArea& d, float x, float y) {
  if (d.whole) return true;
  for (const Box& b : d.boxes)
    if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) return true;
  return false;
}

TEST(ShapeDamage, ARadiusChangeDamagesItsCornersOrItsEdgeBandAndAnythingElseTheWholeSurface) {
  const ShapeSpec base{100, 50, 400, 200, 20};
  struct Case {
    const char* what;
    std::vector<ShapeSpec> after;
    bool whole;
    size_t boxes;
  };
  const Case cases[] = {
      {"nothing changes", {base}, false, 0},
      // Both radii give the full bezel (14): only the corner quadrants differ.
      {"radius 20 to 30", {{100, 50, 400, 200, 30}}, false, 4},
      // The bezel follows a radius under it (max(r, 6)): the whole band along the sides differs.
      {"radius 20 to 8", {{100, 50, 400, 200, 8}}, false, 4},
      // A radius past half the side is clamped: 100 and 300 draw the same.
      {"radius clamped alike", {{100, 50, 400, 200, 20}}, false, 0},
      {"moved", {{101, 50, 400, 200, 20}}, true, 0},
      {"resized", {{100, 50, 400, 201, 20}}, true, 0},
      {"a shape added", {base, {600, 50, 40, 40, 4}}, true, 0},
      {"none left", {}, true, 0},
      {"a radius not finite", {{100, 50, 400, 200, std::numeric_limits<float>::quiet_NaN()}}, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DamageArea d = shapeDamage({base}, c.after, kReach);
    EXPECT_EQ(d.whole, c.whole);
    EXPECT_EQ(d.boxes.size(), c.boxes);
  }
  const DamageArea clampedAlike = shapeDamage({{100, 50, 400, 200, 100}}, {{100, 50, 400, 200, 300}}, kReach);
  EXPECT_TRUE(clampedAlike.none());
}

TEST(ShapeDamage, CornerDamageReachesTheRadiusInwardAndTheShadowOutward) {
  const DamageArea d = shapeDamage({{100, 50, 400, 200, 20}}, {{100, 50, 400, 200, 30}}, kReach);
  ASSERT_FALSE(d.whole);
  // Inward: the larger radius, the shadow's offset and the margin (30 + 3 + 5) along both sides.
  EXPECT_TRUE(covers(d, 100 + 37.5f, 50 + 37.5f));
  EXPECT_FALSE(covers(d, 100 + 39, 50 + 10)) << "past the corner along the top side";
  EXPECT_TRUE(covers(d, 500 - 37.5f, 250 - 37.5f));
  // Outward: the shadow's reach beyond the shapes (12 + 3 + 5).
  EXPECT_TRUE(covers(d, 100 - 19.5f, 50 - 19.5f));
  EXPECT_FALSE(covers(d, 100 - 21, 50 + 10));
  EXPECT_FALSE(covers(d, 300, 150)) << "the middle";
  EXPECT_FALSE(covers(d, 300, 50)) << "the middle of the top side";
}

TEST(ShapeDamage, BandDamageRunsAlongEverySideButLeavesTheDeepInterior) {
  // 20 to 8 narrows the bezel from 14 to 8: every edge pixel within the band changes.
  const DamageArea d = shapeDamage({{100, 50, 400, 200, 20}}, {{100, 50, 400, 200, 8}}, kReach);
  ASSERT_FALSE(d.whole);
  // The band: the widest of the inner band (30), the bezel and the radius, plus 3 + 5.
  for (auto [x, y] : {std::pair{300.f, 50.f + 37.5f}, {300.f, 250.f - 37.5f}, {100.f + 37.5f, 150.f},
                      {500.f - 37.5f, 150.f}, {300.f, 50.f - 19.5f}})
    EXPECT_TRUE(covers(d, x, y)) << x << ", " << y;
  EXPECT_FALSE(covers(d, 300, 150));
  EXPECT_FALSE(covers(d, 100 + 39, 150));
  // A shape thinner than twice the band is damaged whole, as one box.
  const DamageArea thin = shapeDamage({{0, 0, 60, 60, 20}}, {{0, 0, 60, 60, 8}}, kReach);
  ASSERT_EQ(thin.boxes.size(), 1u);
  EXPECT_TRUE(covers(thin, 30, 30));
}

TEST(ShapeDamage, OnlyTheShapeWhoseRadiusChangedIsDamaged) {
  const std::vector<ShapeSpec> before = {{0, 0, 200, 100, 10}, {400, 0, 200, 100, 10}};
  const std::vector<ShapeSpec> after = {{0, 0, 200, 100, 10}, {400, 0, 200, 100, 24}};
  const DamageArea d = shapeDamage(before, after, kReach);
  ASSERT_FALSE(d.whole);
  EXPECT_TRUE(covers(d, 402, 2));
  EXPECT_FALSE(covers(d, 2, 2));
  EXPECT_FALSE(covers(d, 198, 98));
}

FrameKey key(float v) {
  FrameKey k;
  k.add(v);
  return k;
}

// A redraw as (whole, boxes, framebuffer copied from) for comparing in one line.
struct Plan {
  bool whole;
  size_t boxes;
  unsigned copyFromFb;
  bool operator==(const Plan&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Plan& p) {
  return o << "{whole " << p.whole << ", " << p.boxes << " boxes, copy from " << p.copyFromFb << "}";
}
Plan planOf(const Redraw& r) { return {r.target.whole, r.target.boxes.size(), r.copyFromFb}; }

// Three targets drawn in turn: each one's redraw is the union of every frame's damage since it was
// last drawn; one that would be redrawn whole after a frame that changed only a part is copied
// from that frame's target instead; a new key, no key or a forgotten ring redraws whole.
TEST(RingDamage, EachTargetRedrawsWhatChangedSinceItWasLastDrawn) {
  RingDamage ring;
  const FrameKey k = key(1), other = key(2);
  auto shapes = [](float r) { return std::vector<ShapeSpec>{{100, 50, 400, 200, r}}; };
  const unsigned fbs[3] = {11, 12, 13};
  struct Step {
    const char* what;
    int index;
    unsigned fb;
    const FrameKey* key;
    float radius;
    Plan plan;
    size_t lowBoxes = 0;
  };
  const Step steps[] = {
      {"the first frame", 0, fbs[0], &k, 20, {true, 0, 0}},
      {"a new target: copied from the first", 1, fbs[1], &k, 20, {false, 0, fbs[0]}},
      {"the third likewise", 2, fbs[2], &k, 20, {false, 0, fbs[1]}},
      {"target 0 again, nothing changed", 0, fbs[0], &k, 20, {false, 0, 0}},
      {"a corner change: its own damage", 1, fbs[1], &k, 30, {false, 4, 0}, 4},
      {"a band change: it lacks both; the low texture only the last", 2, fbs[2], &k, 8, {false, 8, 0}, 4},
      {"target 0 lacks both as well", 0, fbs[0], &k, 8, {false, 8, 0}},
      {"target 1 only the band change", 1, fbs[1], &k, 8, {false, 4, 0}},
      {"target 2 nothing", 2, fbs[2], &k, 8, {false, 0, 0}},
      {"another key (the material): whole", 0, fbs[0], &other, 8, {true, 0, 0}},
      {"the next target copies it", 1, fbs[1], &other, 8, {false, 0, fbs[0]}},
      {"and a corner change on the copy", 2, fbs[2], &other, 30, {false, 4, fbs[1]}, 4},
      {"no key: whole", 0, fbs[0], nullptr, 30, {true, 0, 0}},
      {"and the frame after it, which has nothing to compare with", 1, fbs[1], &other, 30, {true, 0, 0}},
      {"a target remade behind its index: copied", 2, 99, &other, 30, {false, 0, fbs[1]}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Redraw r = planRedraw(ring, step.index, step.fb, step.key, shapes(step.radius), kReach);
    EXPECT_EQ(planOf(r), step.plan);
    if (!r.low.whole) {
      EXPECT_EQ(r.low.boxes.size(), step.lowBoxes);
    }
  }
  // A ring remade behind the same framebuffer names: the new targets (not cleared yet) hold nothing,
  // the last frame's among them; after the first of them is drawn, the next copies from it.
  forgetNewTargets(ring, {false, false, false});
  EXPECT_EQ(planOf(planRedraw(ring, 0, fbs[0], &other, shapes(30), kReach)), (Plan{true, 0, 0}));
  forgetNewTargets(ring, {true, false, false});
  EXPECT_EQ(planOf(planRedraw(ring, 1, fbs[1], &other, shapes(30), kReach)), (Plan{false, 0, fbs[0]}));
  // A forgotten ring (the room repainted): whole, and nothing to copy from.
  forgetRing(ring);
  EXPECT_EQ(planOf(planRedraw(ring, 0, fbs[0], &other, shapes(30), kReach)), (Plan{true, 0, 0}));
  EXPECT_EQ(planOf(planRedraw(ring, 1, fbs[1], &other, shapes(30), kReach)), (Plan{false, 0, fbs[0]}));
}

TEST(RingDamage, KeysCompareBitForBit) {
  EXPECT_EQ(key(0.5f), key(0.5f));
  EXPECT_FALSE(key(0.f) == key(-0.f)) << "a sign the shader may see";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(key(nan), key(nan)) << "the same bits draw the same";
}

TEST(DamageRects, OverlappingBoxesMergeAndTheWholeIsTheBounds) {
  const PixelRect bounds{0, 0, 100, 50};
  DamageArea d;
  d.boxes = {{0, 0, 10, 10}, {5, 5, 20, 20}, {60, 30, 70, 40}, {200, 200, 210, 210}};
  const std::vector<PixelRect> rects = damageRects(d, 1, bounds);
  ASSERT_EQ(rects.size(), 2u) << "two overlapping, one apart, one outside the bounds";
  EXPECT_TRUE(intersect(rects[0], rects[1]).empty());
  EXPECT_EQ(rects[0], (PixelRect{0, 0, 21, 21}));  // a pixel of margin, cut at the bounds
  // A band's strips meet at their ends, but their common box is the whole shape: they stay apart.
  const DamageArea band = shapeDamage({{100, 50, 400, 200, 20}}, {{100, 50, 400, 200, 8}}, kReach);
  const std::vector<PixelRect> strips = damageRects(band, 1, {0, 0, 1000, 1000});
  EXPECT_EQ(strips.size(), 4u);
  double stripArea = 0;
  for (const PixelRect& r : strips) stripArea += double(r.w) * r.h;
  EXPECT_LT(stripArea, 0.75 * 440 * 240);
  EXPECT_EQ(damageRects(DamageArea{true, {}}, 1, bounds), std::vector<PixelRect>{bounds});
  EXPECT_TRUE(damageRects(DamageArea{}, 1, bounds).empty());
  // A box that is not a number is no place to leave out: it stands for everything.
  d.boxes = {{0, 0, std::nanf(""), 10}};
  EXPECT_EQ(damageRects(d, 1, bounds), std::vector<PixelRect>{bounds});
}

}  // namespace

// Which casters a glass draw keeps: a shadow reaches every box its offset and softness carry it
// into, checked against the glass program's own per-fragment skip, sampled over the box.
#include <gtest/gtest.h>

#include <cmath>

#include "steps/glass_draw.h"

using namespace tzo::vitrd;

namespace {

// The glass program's test for one point (local Steam px, y down): the caster is skipped where the
// point lies farther than its softness outside its box moved down by its offset.
bool shaderKeeps(const Caster& c, float x, float y) {
  const float qx = std::fabs(x - c.cx) - c.hw - c.soft;
  const float qy = std::fabs(y - c.cy - c.down) - c.hh - c.soft;
  return qx <= 0 && qy <= 0;
}

// Whether the program would use the caster anywhere in the box, on a quarter-pixel grid.
bool shaderReaches(const Caster& c, float x0, float y0, float x1, float y1) {
  for (float y = y0; y <= y1; y += 0.25f)
    for (float x = x0; x <= x1; x += 0.25f)
      if (shaderKeeps(c, x, y)) return true;
  return false;
}

}  // namespace

// A raised slab at (100, 100), 40 x 20 Steam px, its shadow 12 px down and 6 px soft: it reaches
// y 96 to 128 and x 74 to 126.
TEST(CasterReach, AShadowReachesTheBoxesItsOffsetAndSoftnessCarryItInto) {
  Caster c;
  c.cx = 100, c.cy = 100, c.hw = 20, c.hh = 10;
  c.radius = 8, c.alpha = 0.5f, c.down = 12, c.soft = 6;
  struct Case {
    const char* what;
    float x0, y0, x1, y1;
    bool reaches;
  } cases[] = {
      {"over the slab", 90, 95, 110, 105, true},
      {"below the slab, reached by the offset", 90, 118, 110, 140, true},
      {"below the slab, reached only by the softness after the offset", 90, 127, 110, 140, true},
      {"below the offset shadow's soft edge", 90, 129, 110, 140, false},
      {"above the slab, where an upward offset would reach", 90, 80, 110, 95.5f, false},
      {"right of the slab, within the softness", 125, 95, 140, 105, true},
      {"right of the slab, beyond the softness", 127, 95, 140, 105, false},
      {"left of the slab, within the softness", 60, 95, 75, 105, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(shaderReaches(c, k.x0, k.y0, k.x1, k.y1), k.reaches) << "the case itself: " << k.what;
    EXPECT_EQ(casterReaches(c, k.x0, k.y0, k.x1, k.y1), k.reaches) << k.what;
  }
}

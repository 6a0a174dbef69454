// Damage-driven redraw on llvmpipe with the built-in glass: a frame redrawn over a ring target's
// previous contents, only where the shapes changed since that target was drawn, has the bytes of
// the same frame drawn whole; and whatever differs between two whole frames lies in the damage the
// change was given.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "glass/damage.h"
#include "render_rig.h"
#include "steps/glass_draw.h"
#include "steps/render_eye.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// A rig with a ring of three targets of its surface's size beside its own.
struct RingRig : GlassRig {
  std::array<DmaTarget, 3> ring;

  RingRig(const SurfSpec& spec, float scale) : GlassRig(scale) {
    layOut(spec);
    for (DmaTarget& t : ring) EXPECT_TRUE(t.create(v.gfx, s.texWidth, s.texHeight));
  }
  ~RingRig() {
    for (DmaTarget& t : ring) releaseTarget(v.gfx, t, {});
  }

  // One frame of the surface as it stands into `t`, planned with `damage` when given.
  std::vector<uint8_t> draw(DmaTarget& t, RingDamage* damage, int index) {
    bool cleared = true;  // made clear by the driver; the damage decides what is redrawn
    beginRingTarget(t, cleared);
    bindGlassFrame(v.programs, v.room.map, v.vao, v.holeTex, v.opt.debugView);
    renderEye(v.parts(), s, t, v.headPose, now, 0, damage, index);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    glBindFramebuffer(GL_FRAMEBUFFER, t.fb);
    std::vector<uint8_t> bytes = readBytes(t.width, t.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return bytes;
  }
  std::vector<uint8_t> whole() { return draw(target, nullptr, 0); }
};

// The first pixel where two images differ, as "x, y", or "" when they are equal.
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w) {
  if (a.size() != b.size()) return "sizes differ";
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i]) return std::to_string(i / 4 % size_t(w)) + ", " + std::to_string(i / 4 / size_t(w));
  return "";
}

struct Cover {
  const char* what;
  const char* material;
  int w, h;
  float scale;
  std::vector<ShapeSpec> shapes;  // the radius of the last one changes
};

// A cover in two passes with a contact shadow, one without a shadow, two shapes side by side, and
// a cover too small for two passes.
const Cover kCovers[] = {
    {"liquid in two passes", "liquid", 640, 360, 0.5f, {{40, 30, 560, 300, 40}}},
    {"window in two passes", "window", 640, 360, 0.5f, {{0, 0, 640, 360, 40}}},
    {"two panels", "panel", 640, 360, 0.5f, {{20, 20, 280, 320, 24}, {340, 20, 280, 320, 24}}},
    {"a small window in one pass", "window", 96, 54, 1, {{0, 0, 96, 54, 12}}},
};

// Radii drawn in turn, into ring targets in an order that leaves them one to four frames old:
// unchanged, corners only, the bezel's band, clamped, back again.
const float kRadii[] = {40, 40, 52, 52, 8, 30, 0, 200, 40, 12};
const int kIndices[] = {0, 1, 2, 0, 2, 1, 1, 0, 2, 0};

TEST(DamagedRedraw, IsByteIdenticalToTheWholeFrameOverSeveralSpecsAndRingAges) {
  for (const Cover& c : kCovers) {
    SCOPED_TRACE(c.what);
    RingRig rig(surfaceSpec(c.w, c.h, c.material, c.shapes), c.scale);
    // Every whole frame first: drawn between the damaged ones, they would redraw the low texture
    // that the damaged frames must keep up to date themselves.
    std::vector<std::vector<uint8_t>> wholeFrames;
    for (float r : kRadii) {
      rig.s.spec.shapes.back().r = r;
      wholeFrames.push_back(rig.whole());
    }
    RingDamage damage;
    int partial = 0;
    for (size_t i = 0; i < std::size(kRadii); i++) {
      SCOPED_TRACE("frame " + std::to_string(i) + ", radius " + std::to_string(kRadii[i]));
      rig.s.spec.shapes.back().r = kRadii[i];
      const size_t at = size_t(kIndices[i]);
      const bool fromScratch = damage.pending[at].whole;
      const std::vector<uint8_t> redrawn = rig.draw(rig.ring[at], &damage, kIndices[i]);
      partial += !fromScratch && !damage.frame.whole;
      EXPECT_EQ(firstDifference(redrawn, wholeFrames[i], rig.s.texWidth), "");
    }
    // The ring's first frames and the first one after them are drawn whole (the low texture is
    // new); every later frame follows the damage.
    EXPECT_GE(partial, int(std::size(kRadii)) - 4);
  }
}

TEST(DamagedRedraw, LeavesThePixelsOutsideTheDamageAsTheTargetHeldThem) {
  RingRig rig(surfaceSpec(640, 360, "liquid", {{40, 30, 560, 300, 40}}), 0.5f);
  RingDamage damage;
  for (int i = 0; i < 3; i++) rig.draw(rig.ring[0], &damage, 0);
  // A mark in the middle of the cover that no corner change reaches.
  glBindFramebuffer(GL_FRAMEBUFFER, rig.ring[0].fb);
  glEnable(GL_SCISSOR_TEST);
  glScissor(150, 80, 20, 20);
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  rig.s.spec.shapes[0].r = 52;
  const std::vector<uint8_t> redrawn = rig.draw(rig.ring[0], &damage, 0);
  const std::vector<uint8_t> whole = rig.whole();
  const uint8_t* mark = px(redrawn, rig.width(), 160, 90);
  EXPECT_EQ(mark[0], 255);
  EXPECT_EQ(mark[1], 0);
  EXPECT_EQ(mark[2], 255);
  // The corners were redrawn: they are the whole frame's.
  for (auto [x, y] : {std::pair{25, 20}, {295, 20}, {25, 160}, {295, 160}})
    EXPECT_EQ(std::vector<uint8_t>(px(redrawn, rig.width(), x, y), px(redrawn, rig.width(), x, y) + 4),
              std::vector<uint8_t>(px(whole, rig.width(), x, y), px(whole, rig.width(), x, y) + 4))
        << x << ", " << y;
}

// Changes and the damage each is given: every pixel that differs between the two whole frames lies
// inside it, a local change damages a small part of the surface, and a change of anything but
// the corner radii (a shape's place, the material, the dial, the head, the room) damages all of it.
TEST(DamagedRedraw, EveryPixelAChangeMovesLiesInItsDamage) {
  struct Change {
    const char* what;
    Cover before;
    std::function<void(RingRig&)> change;
    bool whole;
    float largestShare;  // of the backdrop's pixels, for a local change
  };
  auto shapes = [](std::vector<ShapeSpec> after) { return [after](RingRig& rig) { rig.s.spec.shapes = after; }; };
  const Cover liquid = kCovers[0], window = kCovers[1], panels = kCovers[2], small = kCovers[3];
  const Change changes[] = {
      {"liquid corners 40 to 60", liquid, shapes({{40, 30, 560, 300, 60}}), false, 0.25f},
      {"liquid band 40 to 6", liquid, shapes({{40, 30, 560, 300, 6}}), false, 0.7f},
      {"window corners 40 to 24", window, shapes({{0, 0, 640, 360, 24}}), false, 0.25f},
      {"window band 40 to 0", window, shapes({{0, 0, 640, 360, 0}}), false, 0.7f},
      {"one of two panels", panels, shapes({{20, 20, 280, 320, 24}, {340, 20, 280, 320, 60}}), false, 0.3f},
      {"small window corners", small, shapes({{0, 0, 96, 54, 20}}), false, 1},
      {"a shape moved", liquid, shapes({{44, 30, 560, 300, 40}}), true, 1},
      {"the material", window, [](RingRig& rig) { rig.s.spec.material = "liquid"; }, true, 1},
      {"the dial", liquid, [](RingRig& rig) { rig.v.spec.dial = 0.9f; }, true, 1},
      {"the head", liquid, [](RingRig& rig) { rig.v.headPose.t.x += 0.01f; }, true, 1},
      {"the room repainted", liquid,
       [](RingRig& rig) {
         rig.v.room.map.drawTestRoom(rig.v.programs.progTestroom, 1, false, {});
         rig.v.room.changed = true;
       },
       true, 1},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    RingRig rig(surfaceSpec(c.before.w, c.before.h, c.before.material, c.before.shapes), c.before.scale);
    RingDamage damage;
    rig.draw(rig.ring[0], &damage, 0);
    rig.draw(rig.ring[0], &damage, 0);
    const std::vector<uint8_t> before = rig.whole();
    c.change(rig);
    const std::vector<uint8_t> redrawn = rig.draw(rig.ring[0], &damage, 0);
    const std::vector<uint8_t> after = rig.whole();
    // Whatever the damage, the redraw is the whole frame.
    EXPECT_EQ(firstDifference(redrawn, after, rig.s.texWidth), "");
    ASSERT_EQ(damage.frame.whole, c.whole);
    if (c.whole) continue;
    const PixelRect backdrop{0, 0, rig.s.backdropW, rig.s.backdropH};
    const std::vector<PixelRect> rects = damageRects(damage.frame, rig.s.surfaceScale, backdrop);
    auto inside = [&](int x, int y) {
      for (const PixelRect& r : rects)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
      return false;
    };
    int differing = 0, outside = 0, damaged = 0;
    for (int y = 0; y < rig.height(); y++)
      for (int x = 0; x < rig.width(); x++) {
        damaged += inside(x, y);
        if (std::equal(px(before, rig.width(), x, y), px(before, rig.width(), x, y) + 4, px(after, rig.width(), x, y)))
          continue;
        differing++;
        if (!inside(x, y) && outside++ == 0) ADD_FAILURE() << "differs outside the damage at " << x << ", " << y;
      }
    EXPECT_GT(differing, 0) << "the change shows";
    EXPECT_EQ(outside, 0);
    EXPECT_LE(float(damaged), c.largestShare * float(backdrop.w * backdrop.h));
  }
}

}  // namespace

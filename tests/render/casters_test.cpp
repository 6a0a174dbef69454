// The casters of a surface's frame (holes first, at most 16, the fade-in after placement, the
// shadow of a slab that draws no glass) and the hole edge-tone image built from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "glass/hole_tones.h"
#include "glass/material.h"
#include "process/loop_steps.h"
#include "state/vitrd.h"
#include "steps/gather_casters.h"

using namespace tzo::vitrd;

namespace {

constexpr uint64_t kMs = 1000000;
constexpr uint64_t kNow = 50000 * kMs;
constexpr float kF = 0.0005104167f;  // the default metres per Steam pixel

struct CasterFixture : ::testing::Test {
  Surface s;
  CasterInputs in;
  std::string printed;

  CasterFixture() {
    s.spec.name = "s";
    s.spec.texW = 400;
    s.spec.texH = 200;
    s.surfaceScale = 1;
  }

  // A slab of w x h at (x, y), its cell the same size, placed `agoMs` before kNow.
  SlabSlot& add(const std::string& id, float x, float y, float w, float h, uint64_t agoMs = 1000) {
    SlabSlot slot;
    slot.spec.id = id;
    slot.spec.placed = true;
    slot.spec.x = x, slot.spec.y = y, slot.spec.w = w, slot.spec.h = h;
    slot.w = int(w), slot.h = int(h);
    slot.placedNs = kNow - agoMs * kMs;
    s.slabSlots.push_back(slot);
    return s.slabSlots.back();
  }
  SlabSlot& addHole(const std::string& id, float x = 10, float y = 10) {
    SlabSlot& slot = add(id, x, y, 40, 20);
    slot.spec.hole.on = true;
    return slot;
  }

  std::vector<Caster> gather() {
    testing::internal::CaptureStdout();
    std::vector<Caster> c = gatherCasters(s, in, kNow);
    std::fflush(stdout);
    printed += testing::internal::GetCapturedStdout();
    return c;
  }
};

TEST_F(CasterFixture, SeventeenHolesPrintOnceAndSixteenAreDrawn) {
  for (int i = 0; i < 17; i++) addHole(std::string("h").append(std::to_string(i)), float(i * 20));
  for (int round = 0; round < 2; round++) {
    std::vector<Caster> c = gather();
    ASSERT_EQ(c.size(), 16u);
    for (int i = 0; i < 16; i++) EXPECT_EQ(c[size_t(i)].slot, &s.slabSlots[size_t(i)]) << i;
  }
  EXPECT_EQ(printed, "surface s: 17 holes, drawing the first 16\n");
}

TEST_F(CasterFixture, HolesComeFirstAndTheShadowsFillTheRest) {
  for (int i = 0; i < 10; i++) {
    add("s" + std::to_string(i), float(i * 30), 100, 20, 20);
    addHole("h" + std::to_string(i), float(i * 30));
  }
  std::vector<Caster> c = gather();
  ASSERT_EQ(c.size(), 16u);
  for (int i = 0; i < 10; i++) {
    EXPECT_TRUE(c[size_t(i)].hole) << i;
    EXPECT_EQ(c[size_t(i)].slot->spec.id, "h" + std::to_string(i));
  }
  for (int i = 0; i < 6; i++) {
    EXPECT_FALSE(c[size_t(10 + i)].hole) << i;
    EXPECT_EQ(c[size_t(10 + i)].slot->spec.id, "s" + std::to_string(i));
  }
  EXPECT_EQ(printed, "");
}

TEST_F(CasterFixture, AShadowFadesInFrom150To300MsAfterPlacement) {
  add("settled", 10, 10, 60, 30, 1000);
  add("recent", 100, 10, 60, 30, 200);
  add("new", 200, 10, 60, 30, 150);
  std::vector<Caster> c = gather();
  ASSERT_EQ(c.size(), 2u);  // the newest has no strength yet
  const float full = materialFor("liquid", 0.5f, 30).castShadow;
  EXPECT_FLOAT_EQ(c[0].alpha, full);
  EXPECT_NEAR(c[1].alpha, full / 3, 1e-6);
  EXPECT_NEAR(c[1].fade, 1.f / 3, 1e-6);

  // Frames go on, though no animation of its own runs, until one shows the shadow in full.
  Vitrd v;
  v.surfaces.push_back(std::make_unique<Surface>());
  v.surfaces[0]->slabSlots = {s.slabSlots[1]};
  v.frameClock.lastDrawNs = kNow + 99 * kMs;
  EXPECT_TRUE(stepAnimations(v, kNow + 110 * kMs));
  v.frameClock.lastDrawNs = kNow + 100 * kMs;
  EXPECT_FALSE(stepAnimations(v, kNow + 110 * kMs));
}

TEST_F(CasterFixture, ASlabWithoutGlassCastsTheLiquidShadowAndDimSlabsOnlyHoles) {
  in.dial = 0.8f;
  SlabSlot& none = add("none", 10, 10, 120, 50);
  none.spec.material = "none";
  none.spec.dz = 0.02f;
  SlabSlot& thick = add("thick", 10, 100, 120, 50);
  thick.spec.material = "thick";
  add("dim", 200, 10, 50, 50).spec.material = "dim";
  addHole("dim-hole", 200, 100).spec.material = "dim";
  std::vector<Caster> c = gather();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].slot->spec.id, "dim-hole");
  EXPECT_FLOAT_EQ(c[1].alpha, materialFor("liquid", 0.8f, 50).castShadow);
  EXPECT_FLOAT_EQ(c[2].alpha, materialFor("thick", 0.8f, 50).castShadow);
  EXPECT_NE(c[1].alpha, c[2].alpha);
  // Lifted 0.02 units of 0.369 m: offset and softness from that depth.
  const float z = 0.02f * 0.369f;
  EXPECT_NEAR(c[1].down, 0.3f * z / kF, 1e-3);
  EXPECT_NEAR(c[1].soft, (0.4f * z + 0.003f) / kF, 1e-3);
}

TEST_F(CasterFixture, TheBoxIsTheCellOnTheSurfaceCentredWhenUnplacedAndNeverOffset) {
  s.surfaceScale = 0.5f;
  SlabSlot& a = add("a", 0, 0, 30, 20);  // cell 30 x 20 px at scale 0.5: 60 x 40 Steam px
  a.spec.placed = false;
  a.spec.ox = 25;
  a.spec.oy = -7;
  a.spec.r = 50;
  std::vector<Caster> c = gather();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_FLOAT_EQ(c[0].cx, 200);
  EXPECT_FLOAT_EQ(c[0].cy, 100);
  EXPECT_FLOAT_EQ(c[0].hw, 30);
  EXPECT_FLOAT_EQ(c[0].hh, 20);
  EXPECT_FLOAT_EQ(c[0].radius, 20);  // at most half the smaller side
}

TEST_F(CasterFixture, AHoleTakesItsShadowCropAndFillAndNeedsSomethingToShow) {
  SlabSlot& h = addHole("clip", 10, 20);
  h.spec.hole.shadow = 0.5f;
  h.spec.hole.y = -12;
  h.spec.hole.blur = 0;
  h.spec.hole.hasClip = true;
  h.spec.hole.clip[0] = 5, h.spec.hole.clip[1] = 6, h.spec.hole.clip[2] = 70, h.spec.hole.clip[3] = 60;
  h.spec.hole.fill = {true, 0.2f, 0.4f, 0.6f, 0.8f};
  SlabSlot& own = addHole("own-box", 100, 20);
  own.spec.hole.shadow = 0.3f;
  addHole("nothing", 200, 20).spec.hole.shadow = 0;
  SlabSlot& filled = addHole("fill-only", 300, 20);
  filled.spec.hole.shadow = 0;
  filled.spec.hole.fill = {true, 1, 1, 1, 0.01f};
  SlabSlot& toned = addHole("edges-only", 300, 120);
  toned.spec.hole.shadow = 0;
  toned.spec.hole.edges[2].push_back({true, 1, 0, 0, 1});

  in.pin = 0.5f;  // shadow channel 1/6, alpha channel 1
  std::vector<Caster> c = gather();
  ASSERT_EQ(c.size(), 4u);
  const Phased ph = phaseMap(false, 0.5f);
  EXPECT_FLOAT_EQ(c[0].alpha, 0.5f * ph.shadow);
  EXPECT_EQ(c[0].down, -12);
  EXPECT_EQ(c[0].soft, 1);
  EXPECT_EQ(c[0].crop.x0, 5);
  EXPECT_EQ(c[0].crop.y1, 60);
  EXPECT_TRUE(c[0].filled);
  EXPECT_FLOAT_EQ(c[0].fill[3], 0.8f * ph.alpha);
  EXPECT_EQ(c[1].crop.x0, 100);  // no clip: the slab's own box
  EXPECT_EQ(c[1].crop.y1, 40);
  EXPECT_EQ(c[1].soft, 27);
  EXPECT_EQ(c[2].slot->spec.id, "fill-only");
  EXPECT_EQ(c[3].slot->spec.id, "edges-only");
  EXPECT_TRUE(hasEdgeTones(c[3]));
  EXPECT_FALSE(hasEdgeTones(c[0]));
}

TEST(HoleTones, EachCasterRowHoldsItsEdgeSamplesFadedAndTheirCounts) {
  SlabSlot slot;
  HoleSpec& h = slot.spec.hole;
  h.on = true;
  for (int k = 0; k < 9; k++) h.edges[1].push_back({true, k / 8.f, 1.5f, -1, 1});  // nine: eight kept
  h.edges[3].push_back({true, 0.5f, 0.25f, 0, 0.5f});
  std::vector<Caster> casters(3);
  casters[0].hole = false;  // a slab shadow: no tones
  casters[2].hole = true;
  casters[2].slot = &slot;
  casters[2].fade = 0.5f;

  HoleTones t;
  EXPECT_TRUE(holeTones(casters, t));
  auto at = [&](int row, int texel, int ch) { return int(t[size_t((row * kHoleTexW + texel) * 4 + ch)]); };
  for (int texel = 0; texel < kHoleTexW; texel++)
    for (int ch = 0; ch < 4; ch++) {
      EXPECT_EQ(at(0, texel, ch), 0);
      EXPECT_EQ(at(1, texel, ch), 0);
    }
  // Right edge (e = 1): texels 8..15, rgb clamped, alpha 1 x fade 0.5; the ninth sample is not
  // written. Left edge (e = 3): texel 24. Texel 32 holds the counts, one channel per edge.
  const struct {
    int texel, ch, want;
  } bytes[] = {{8, 0, 0},    {12, 0, 128}, {15, 0, 223}, {15, 1, 255}, {15, 2, 0}, {15, 3, 128}, {16, 3, 0},
               {24, 0, 128}, {24, 1, 64},  {24, 3, 64},  {32, 0, 0},   {32, 1, 8}, {32, 2, 0},   {32, 3, 1}};
  for (const auto& b : bytes)
    EXPECT_EQ(at(2, b.texel, b.ch), b.want) << "texel " << b.texel << " channel " << b.ch;

  casters.resize(2);
  EXPECT_FALSE(holeTones(casters, t));
}

}  // namespace

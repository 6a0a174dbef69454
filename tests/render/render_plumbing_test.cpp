// Where the render pass draws, shown by a probe glass shader that paints each piece's shapes with
// its pass, caster count and cover flag: covers and plates at their place in each eye's copy, the
// passes into the quarter-resolution textures (which never read themselves), slab cells in both
// halves with their clears, the casters and hole tones, and the draws that have nowhere to go.
#include <gtest/gtest.h>

#include <cmath>

#include "glass/hole_tones.h"
#include "glass/low_target.h"
#include "render_rig.h"
#include "steps/glass_draw.h"

using namespace tzo::vitrd;

namespace {

const uint8_t kJunk[4] = {9, 99, 199, 77};
constexpr uint8_t kPass0 = 64, kPass2 = 191;  // (pass + 1) / 4

bool inRect(int x, int y, const PixelRect& r) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Stands for "any value" in an expectation.
const uint8_t kAny[4] = {};

// Every pixel of the target: `expect` gives the wanted bytes for (x, y), null for "as cleared",
// or kAny.
template <class Expect>
int countWrong(RenderRig& rig, Expect expect, const uint8_t (&cleared)[4]) {
  std::vector<uint8_t> img = rig.pixels();
  int wrong = 0;
  for (int y = 0; y < rig.height(); y++)
    for (int x = 0; x < rig.width(); x++) {
      const uint8_t* want = expect(x, y);
      if (want == kAny) continue;
      if (!want) want = cleared;
      const uint8_t* got = px(img, rig.width(), x, y);
      if (std::equal(got, got + 4, want)) continue;
      if (wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(got[0]) << " " << int(got[1]) << " "
                      << int(got[2]) << " " << int(got[3]) << ", wanted " << int(want[0]) << " "
                      << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
    }
  return wrong;
}

TEST(RenderPlumbing, AOnePassCoverFillsItsShapesAloneAndNeedsNoLowTexture) {
  RenderRig rig;
  rig.layOut(surfaceSpec(200, 100, "liquid", {{40, 20, 80, 40, 8}}));
  ASSERT_EQ(rig.height(), 100);  // no atlas
  rig.render(kJunk);
  const uint8_t cover[4] = {kPass0, 0, 0, 255}, zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(countWrong(
                rig,
                [&](int x, int y) {
                  return inRect(x, y, {40, 20, 80, 40}) ? cover : zero;
                },
                kJunk),
            0);
  EXPECT_FALSE(rig.s.lowTarget.created());
  EXPECT_FALSE(rig.s.coverTarget.created());
}

// An 800 x 400 px window drawn at scale 0.25 (backdrop 200 x 100) in stereo with crop [0.2, 0.8]:
// eye 0 renders columns 40..159, eye 1 the same into 160..279. Its cover (Steam x 200..600) is
// large enough for two passes; one plate, and one slab with a hole, lie on it.
struct StereoWindow : ::testing::Test {
  RenderRig rig{kProbeGlass, 0.25f};
  StereoWindow() {
    SurfSpec s = surfaceSpec(800, 400, "window", {{200, 0, 400, 400, 20}});
    s.cropLo = 0.2f;
    s.cropHi = 0.8f;
    PlateSlot plate;
    plate.spec.id = "p";
    plate.spec.x = 300, plate.spec.y = 100, plate.spec.w = 100, plate.spec.h = 100;
    plate.spec.material = "panel";
    s.plates.push_back(plate.spec);
    rig.s.plateSlots.push_back(plate);
    SlabSpec sl = slab("pop", 440, 200, 120, 80);
    sl.hole.on = true;
    s.slabs.push_back(sl);
    rig.layOut(s, true);
  }
};

TEST_F(StereoWindow, EveryPieceOfTheSecondEyeLandsInItsCopyAndNothingOutsideIsWritten) {
  ASSERT_EQ(rig.s.eyes, 2);
  ASSERT_EQ(rig.width(), 400);
  ASSERT_EQ(rig.s.slabSlots.size(), 1u);
  rig.render(kJunk);
  const SlabSlot& cell = rig.s.slabSlots[0];
  const std::vector<uint8_t> img = rig.pixels();
  int interiorPixels = 0;
  // The cover: pass 2 with its one caster (the hole), or deep inside the interior program's copy
  // of pass 1 (0.5, 0.25, 0.25); the plate over it sees the cover copy.
  const uint8_t cover[4] = {kPass2, 16, 0, 255}, plate[4] = {kPass0, 16, 255, 255}, zero[4] = {0, 0, 0, 0};
  const uint8_t interior[4] = {128, 64, 64, 255};
  const uint8_t slabPx[4] = {kPass0, 0, 255, 255};
  auto expect = [&](int x, int y) -> const uint8_t* {
    if (y < 100) {
      for (int eye = 0; eye < 2; eye++) {
        const int off = eye * 120;
        if (x < 40 + off || x >= 160 + off) continue;
        if (inRect(x, y, {75 + off, 25, 25, 25})) return plate;
        if (inRect(x, y, {50 + off, 0, 100, 100})) {
          const uint8_t* got = px(img, rig.width(), x, y);
          interiorPixels += std::equal(got, got + 4, interior);
          return std::equal(got, got + 4, interior) ? interior : cover;
        }
        return zero;
      }
      return nullptr;  // outside both eyes' columns: untouched
    }
    for (int eye = 0; eye < 2; eye++)
      if (inRect(x, y, cellForEye(cell, 2, eye))) return slabPx;
    if (inRect(x, y, cellClearRect(cell, 2, 400, 100, rig.height()))) return zero;
    return nullptr;
  };
  EXPECT_EQ(countWrong(rig, expect, kJunk), 0);
  EXPECT_GT(interiorPixels, 2 * 2000) << "pass 2 was not split";
}

TEST_F(StereoWindow, NothingDrawnIntoTheLowTextureReadsItAndTheCopyIsMadeForPlates) {
  rig.render(kJunk);
  const Target& low = rig.s.lowTarget;
  ASSERT_TRUE(low.created());
  EXPECT_EQ(low.width, 50);
  EXPECT_EQ(low.height, 25);
  EXPECT_EQ(low.internalFormat, unsigned(lowFormat(rig.v.gfx)));
  EXPECT_TRUE(rig.s.coverTarget.created());
  std::vector<float> t = rig.textureValues(low);
  // The plate's region at quarter scale, widened by its contact shadow's reach (0.009 m + 2 px).
  const float margin = 0.009f / (0.98f / 800) + 2;
  const PixelRect plateInLow = pixelRegion({300 - margin, 100 - margin, 400 + margin, 200 + margin}, 0.0625f,
                                           {0, 0, low.width, low.height});
  int reads = 0;
  for (int y = 0; y < low.height; y++)
    for (int x = 0; x < low.width; x++) {
      const float* p = &t[(size_t(y) * size_t(low.width) + size_t(x)) * 4];
      // Green shows what pass 1 read of uLow and blue of uCover: both 0 for the cover's pass, while
      // a plate drawn there sees the cover copy (whose green is the cover's 0.25).
      const bool plate = inRect(x, y, plateInLow);
      const float wantB = plate ? 0.375f : 0.25f;
      if (std::fabs(p[1] - 0.25f) > 0.003f || std::fabs(p[2] - wantB) > 0.003f) reads++;
    }
  EXPECT_EQ(reads, 0);
}

TEST(RenderPlumbing, SlabCellsAreDrawnInBothHalvesAfterEveryCellIsClearedAsDrawn) {
  for (bool stereo : {false, true}) {
    RenderRig rig;
    SurfSpec s = surfaceSpec(200, 100, "window", {});
    s.slabs = {slab("a", 10, 10, 20, 30), slab("b", 60, 10, 40, 30)};
    rig.layOut(s, stereo);
    ASSERT_EQ(rig.s.slabSlots.size(), 2u);
    // a's left half ends where a single-eye clear of b would begin.
    SlabSlot& a = rig.s.slabSlots[0].spec.id == "a" ? rig.s.slabSlots[0] : rig.s.slabSlots[1];
    SlabSlot& b = &a == &rig.s.slabSlots[0] ? rig.s.slabSlots[1] : rig.s.slabSlots[0];
    a.x = 50, a.y = 120, a.w = 20, a.h = 30;
    b.x = 100, b.y = 120, b.w = 40, b.h = 30;
    rig.render(kJunk);
    const int eyes = stereo ? 2 : 1;
    const uint8_t slabPx[4] = {kPass0, 0, 255, 255}, zero[4] = {0, 0, 0, 0};
    // The backdrop rows hold the window's cover; only the atlas rows are checked here.
    auto expect = [&](int x, int y) -> const uint8_t* {
      if (y < 100) return kAny;
      for (const SlabSlot* sl : {&a, &b})
        for (int eye = 0; eye < eyes; eye++)
          if (inRect(x, y, cellForEye(*sl, eyes, eye))) return slabPx;
      for (const SlabSlot* sl : {&a, &b})
        if (inRect(x, y, cellClearRect(*sl, eyes, rig.width(), 100, rig.height()))) return zero;
      return nullptr;
    };
    EXPECT_EQ(countWrong(rig, expect, kJunk), 0) << (stereo ? "stereo" : "mono");
  }
}

TEST(RenderPlumbing, HoleTonesReachTheTextureAndAreClearedOnceWhenTheyGo) {
  RenderRig rig;
  SurfSpec s = surfaceSpec(200, 100, "window", {});
  SlabSpec sl = slab("pop", 50, 30, 40, 20);
  sl.hole.on = true;
  sl.hole.edges[0] = {{true, 1, 0, 0, 1}, {true, 0, 1, 0, 1}};
  s.slabs = {sl};
  rig.layOut(s);
  rig.render();
  ASSERT_NE(rig.v.holeTex, 0u);
  EXPECT_TRUE(rig.v.holeTexUsed);
  Target tones;
  tones.texture = rig.v.holeTex;
  tones.width = kHoleTexW;
  tones.height = kHoleTexH;
  std::vector<float> t = rig.textureValues(tones);
  auto at = [&](int x, int y, int c) {
    return int(std::lround(t[(size_t(y) * kHoleTexW + size_t(x)) * 4 + size_t(c)] * 255));
  };
  EXPECT_EQ(at(0, 0, 0), 255);
  EXPECT_EQ(at(1, 0, 1), 255);
  EXPECT_EQ(at(1, 0, 3), 255);
  EXPECT_EQ(at(32, 0, 0), 2);  // two top samples
  EXPECT_EQ(at(32, 0, 1), 0);

  rig.s.slabSlots[0].spec.hole.edges[0].clear();
  rig.render();
  EXPECT_FALSE(rig.v.holeTexUsed);
  t = rig.textureValues(tones);
  float sum = 0;
  for (float f : t) sum += f;
  EXPECT_EQ(sum, 0);
  tones.texture = 0;  // the rig deletes it
}

TEST(RenderPlumbing, ADrawWithNowhereToGoDrawsNothingAndKeepsTheViewport) {
  RenderRig rig;
  rig.layOut(surfaceSpec(200, 100, "liquid", {{40, 20, 80, 40, 8}}));
  glViewport(3, 4, 5, 6);
  const std::vector<ShapeSpec> shapes = {{0, 0, 10, 10, 0}};
  GlassScene scene;
  scene.geometry = &rig.s.geometry;
  GlassDraw d;
  d.shapes = &shapes;
  d.rect = {250, 0, 0, 20};
  EXPECT_FALSE(drawGlass(rig.v.programs.progGlass, scene, d));
  d.rect = {10, 10, 5, 5};
  d.shapes = nullptr;
  EXPECT_FALSE(drawGlass(rig.v.programs.progGlass, scene, d));
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(std::vector<int>(vp, vp + 4), (std::vector<int>{3, 4, 5, 6}));
}

}  // namespace

namespace {

TEST(RenderPlumbing, ARetiringPlateLeavesTheSlabsViewOfTheCoverBeforeTheTarget) {
  struct Case {
    const char* what;
    uint64_t exitAgoMs;  // of a 1000 ms exit
    bool inLow, inTarget;
  } cases[] = {
      {"fade 0.6", 400, true, true}, {"fade 0.4", 600, false, true}, {"fade 0.001", 999, false, false}};
  for (const Case& c : cases) {
    RenderRig rig;
    SurfSpec s = surfaceSpec(200, 100, "window", {});
    s.slabs = {slab("pop", 20, 20, 30, 20)};
    rig.layOut(s);
    PlateSlot p;
    p.spec.id = "p";
    p.spec.material = "dim";  // a margin of 2 px only
    p.spec.x = 100, p.spec.y = 40, p.spec.w = 40, p.spec.h = 30;
    p.spec.exitMs = 1000;
    p.exitStartNs = rig.now - c.exitAgoMs * 1000000ull;
    rig.s.plateSlots = {p};
    rig.render();
    // In the low texture a plate is the only draw that sees the cover copy (blue 0.375).
    std::vector<float> low = rig.textureValues(rig.s.lowTarget);
    const float* l = &low[(size_t(55 / 4) * size_t(rig.s.lowTarget.width) + size_t(120 / 4)) * 4];
    EXPECT_NEAR(l[2], c.inLow ? 0.375f : 0.25f, 0.003f) << c.what;
    std::vector<uint8_t> img = rig.pixels();
    EXPECT_EQ(px(img, rig.width(), 120, 55)[2] == 255, c.inTarget) << c.what;  // the cover copy seen
  }
}

TEST(RenderPlumbing, ASlabWithoutGlassLeavesItsCellClearButCastsItsShadow) {
  RenderRig rig;
  SurfSpec s = surfaceSpec(200, 100, "window", {});
  s.slabs = {slab("ghost", 50, 30, 40, 20)};
  s.slabs[0].material = "none";
  rig.layOut(s);
  ASSERT_EQ(rig.s.slabSlots.size(), 1u);
  PlateSlot p;
  p.spec.id = "p";
  p.spec.material = "dim";
  p.spec.x = 40, p.spec.y = 25, p.spec.w = 60, p.spec.h = 35;
  rig.s.plateSlots = {p};
  rig.render(kJunk);
  std::vector<uint8_t> img = rig.pixels();
  const SlabSlot& c = rig.s.slabSlots[0];
  int drawn = 0;
  for (int y = c.y; y < c.y + c.h; y++)
    for (int x = c.x; x < c.x + c.w; x++) drawn += px(img, rig.width(), x, y)[3] != 0;
  EXPECT_EQ(drawn, 0);
  // A plate under the slab draws with its one caster; the cover's edge band, which its shadow
  // cannot reach, without it.
  EXPECT_EQ(int(px(img, rig.width(), 70, 40)[1]), 16);
  EXPECT_EQ(int(px(img, rig.width(), 3, 50)[1]), 0);
}

// Paints each piece's shapes with (uCoverTaps / 9, its lift over the cover's plane at 0.5 per
// 2 mm, uUnder, 1).
const std::string kProbeTaps = probeGlass(R"(
uniform int uUnder;
uniform int uCoverTaps;
uniform float uDz;
uniform float uCoverDz;
)",
                                         R"(
  oColor = inside ? vec4(float(uCoverTaps) / 9.0, clamp((uDz - uCoverDz) * 250.0, 0.0, 1.0), float(uUnder), 1.0)
                  : vec4(0.0);
)");

// The round nine-tap read of the cover is for a piece that a plate (slabs only) or a filled hole
// lies within 48 Steam px of; a plate seeing the cover copy lies 2 mm in front of the cover.
TEST(RenderPlumbing, NineCoverTapsWithin48PxOfAPlateOrFilledHoleAndPlatesLiftedOverTheCopy) {
  struct Case {
    const char* what;
    const char* material;  // the surface's: "window" has a cover, "liquid" without shapes none
    float gap;             // Steam px from the plate's right edge to the other piece
    bool hole;             // the other piece is a slab over a filled hole
    int slabTaps, plateTaps;
    uint8_t plateLift;
  } cases[] = {
      {"a slab 48 px away", "window", 48, false, 9, 1, 128},
      {"a slab 49 px away", "window", 49, false, 1, 1, 128},
      {"a filled hole 48 px away", "window", 48, true, 9, 9, 128},
      {"a filled hole 49 px away", "window", 49, true, 9, 1, 128},  // the slab lies on its own hole,
      {"no cover", "liquid", 10, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderRig rig(kProbeTaps);
    SurfSpec s = surfaceSpec(400, 200, c.material, {});
    SlabSpec sl = slab("pop", 140 + c.gap, 100, 30, 20);
    if (c.hole) {
      sl.hole.on = true;
      sl.hole.fill = {true, 0.2f, 0.2f, 0.2f, 0.5f};
    }
    s.slabs = {sl};
    rig.layOut(s);
    PlateSlot p;
    p.spec.id = "p";
    p.spec.material = "panel";
    p.spec.x = 100, p.spec.y = 40, p.spec.w = 40, p.spec.h = 30;
    rig.s.plateSlots = {p};
    ASSERT_EQ(rig.s.slabSlots.size(), 1u);
    rig.render();
    const std::vector<uint8_t> img = rig.pixels();
    const uint8_t* plate = px(img, rig.width(), 120, 55);
    const PixelRect cell = cellForEye(rig.s.slabSlots[0], 1, 0);
    const uint8_t* slabPx = px(img, rig.width(), cell.x + cell.w / 2, cell.y + cell.h / 2);
    auto taps = [](const uint8_t* p) { return int(std::lround(p[0] / 255.f * 9)); };
    if (c.plateTaps) {
      EXPECT_EQ(taps(plate), c.plateTaps) << "plate";
      EXPECT_EQ(plate[2], 255) << "the plate sees the cover copy";
      EXPECT_EQ(taps(slabPx), c.slabTaps) << "slab";
    } else {
      EXPECT_EQ(plate[2], 0) << "no cover copy to see";
    }
    EXPECT_NEAR(plate[1], c.plateLift, 1) << "the plate's lift";
  }
}

}  // namespace

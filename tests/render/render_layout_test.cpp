// Where the pieces of a surface's texture go: the columns each eye renders and where its copy
// lands, a piece's pixel region and the regions clipped to nothing, the slab cells as drawn and
// as cleared in stereo, the cover's one- or two-pass choice, and the plate exit fade.
#include "glass/render_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "glass/slab_slot.h"
#include "spec/plate_slot.h"

using namespace tzo::vitrd;

namespace {

constexpr uint64_t kMs = 1000000;

TEST(EyeColumns, OneEyeTheWholeWidthTwoEyesTheCropSideBySide) {
  struct Case {
    int width, eyes;
    float lo, hi;
    int eye;
    EyeColumns want;
  } cases[] = {
      {1000, 1, 0.25f, 0.75f, 0, {0, 1000, 0}},  // one eye ignores the crop
      {1000, 2, 0.25f, 0.75f, 0, {250, 750, 0}},
      {1000, 2, 0.25f, 0.75f, 1, {250, 750, 500}},  // the second copy starts at 750
      {1000, 2, 0.f, 1.f, 1, {0, 1000, 1000}},
      {1000, 2, 0.2501f, 0.7499f, 0, {250, 750, 0}},  // floor of the start, ceiling of the end
      {200, 2, 0.2f, 0.8f, 1, {40, 160, 120}},        // 0.8f x 200 is 160.0000024: still column 160
      {1000, 2, 0.2502f, 0.7498f, 0, {250, 750, 0}},
      {1000, 2, 1.f, 1.f, 1, {999, 1000, 1}},   // at least one column
      {1000, 2, 0.6f, 0.4f, 0, {600, 601, 0}},  // an end before the start
      {1000, 2, -0.5f, 2.f, 0, {0, 1000, 0}},
      {1000, 2, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1, {0, 500, 500}},
  };
  for (const Case& c : cases) {
    EyeColumns e = eyeColumns(c.width, c.eyes, c.lo, c.hi, c.eye);
    EXPECT_EQ(e.lo, c.want.lo) << c.eyes << " eyes " << c.lo << ".." << c.hi << " eye " << c.eye;
    EXPECT_EQ(e.hi, c.want.hi) << c.eyes << " eyes " << c.lo << ".." << c.hi << " eye " << c.eye;
    EXPECT_EQ(e.offset, c.want.offset) << c.eyes << " eyes " << c.lo << ".." << c.hi << " eye " << c.eye;
  }
}

TEST(PixelRegion, OnePixelOfMarginClippedAndNothingWhenClippedAway) {
  const PixelRect backdrop{0, 0, 300, 150};
  struct Case {
    const char* what;
    Box box;
    float scale;
    PixelRect want;
  } cases[] = {
      {"inside", {10, 20, 50, 40}, 1, {9, 19, 42, 22}},
      {"scaled, rounded outward", {10.2f, 20.7f, 50.1f, 40.5f}, 0.5f, {4, 9, 23, 13}},
      {"clipped at the corner", {-30, -10, 20, 20}, 1, {0, 0, 21, 21}},
      {"clipped at the far side", {280, 140, 400, 200}, 1, {279, 139, 21, 11}},
      {"wholly outside", {400, 20, 500, 40}, 1, {}},
      {"turned inside out", {50, 20, 10, 40}, 1, {}},
      {"not a number", {std::nanf(""), 0, 10, 10}, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pixelRegion(c.box, c.scale, backdrop), c.want) << c.what;
  EXPECT_TRUE(intersect({0, 0, 10, 10}, {10, 0, 5, 5}).empty());  // touching edges share nothing
}

TEST(PixelRegion, ShapesBoxAndSmallestSideSpanTheFirstEightShapes) {
  std::vector<ShapeSpec> shapes = {{10, 20, 100, 40, 4}, {50, 5, 30, 200, 4}};
  for (int i = 0; i < 7; i++) shapes.push_back({0, 0, 5, 5, 0});
  shapes[8] = {-100, -100, 1, 1, 0};  // the ninth is not drawn
  Box b = shapesBox(shapes);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.y0, 0);
  EXPECT_EQ(b.x1, 110);
  EXPECT_EQ(b.y1, 205);
  EXPECT_EQ(smallestSide(shapes), 5);
  EXPECT_EQ(smallestSide({}), 0);
}

SlabSlot cell(int x, int y, int w, int h) {
  SlabSlot s;
  s.x = x, s.y = y, s.w = w, s.h = h;
  return s;
}

TEST(SlabCells, StereoCellsAreDoubledAndTheirClearsKeepOffEachOther) {
  // Two cells 2 px apart on one shelf of a 400 px wide atlas (texture 800 wide in stereo).
  SlabSlot a = cell(0, 202, 100, 40), b = cell(102, 202, 60, 40);
  EXPECT_EQ(cellForEye(a, 1, 0), (PixelRect{0, 202, 100, 40}));
  EXPECT_EQ(cellForEye(b, 2, 0), (PixelRect{204, 202, 60, 40}));
  EXPECT_EQ(cellForEye(b, 2, 1), (PixelRect{264, 202, 60, 40}));
  EXPECT_EQ(cellClearRect(b, 2, 800, 200, 480), (PixelRect{203, 201, 122, 42}));
  // The first cell as drawn by both eyes: no clear of the second reaches it.
  for (int eye : {0, 1}) {
    PixelRect drawn = cellForEye(a, 2, eye);
    EXPECT_TRUE(intersect(drawn, cellClearRect(b, 2, 800, 200, 480)).empty()) << eye;
  }
  // The clear keeps to the texture's width and to the rows below the backdrop.
  EXPECT_EQ(cellClearRect(cell(0, 200, 400, 30), 2, 800, 200, 480), (PixelRect{0, 200, 800, 31}));
  EXPECT_EQ(cellClearRect(cell(350, 460, 50, 20), 1, 400, 200, 480), (PixelRect{349, 459, 51, 21}));
}

TEST(CoverPasses, TwoPassesOnlyWhenTheEdgeBandsLeaveAnInteriorAndNoDebugView) {
  // Scale 0.75: the band is max(1.6 x 27.43, min(side / 2, 39.18)) + 8 + 2 for "window" widths.
  const float darkW = 0.014f / 0.0005104167f, bezel = 0.02f / 0.0005104167f;
  const float inner = innerBand(darkW, bezel, 1080, 0.75f);
  EXPECT_NEAR(inner, 1.6f * darkW + 10, 1e-3);
  const float threshold = 2 * inner + 8 / (0.75f / 4);
  EXPECT_TRUE(usesTwoPasses(inner, threshold + 0.01f, 0.75f, 0));
  EXPECT_FALSE(usesTwoPasses(inner, threshold, 0.75f, 0));
  EXPECT_FALSE(usesTwoPasses(inner, 1080, 0.75f, 3));
  // A narrow piece: the bezel term is limited by half its side.
  EXPECT_NEAR(innerBand(2, 39, 10, 1), std::max(3.2f, 5.f) + 6 + 2, 1e-4);
}

PlateSlot plate(float exitMs, uint64_t exitStart) {
  PlateSlot p;
  p.spec.exitMs = exitMs;
  p.exitStartNs = exitStart;
  return p;
}

TEST(PlateExit, TheFadeFallsOverTheExitAndAZeroExitEndsAtOnce) {
  const uint64_t t0 = 5000 * kMs;
  EXPECT_EQ(plateExitFade(plate(200, 0), t0), 1);         // no exit
  EXPECT_EQ(plateExitFade(plate(200, t0 + kMs), t0), 1);  // exit still ahead
  EXPECT_FLOAT_EQ(plateExitFade(plate(200, t0), t0 + 50 * kMs), 0.75f);
  EXPECT_EQ(plateExitFade(plate(200, t0), t0 + 300 * kMs), 0);
  EXPECT_EQ(plateExitFade(plate(0, t0), t0), 0);  // no division by a zero length
  EXPECT_EQ(plateExitFade(plate(-5, t0), t0 + kMs), 0);

  // Visible while its fade is above 0.002 and its progress too.
  EXPECT_TRUE(plateVisible(plate(1000, t0), -1, t0 + 997 * kMs));
  EXPECT_FALSE(plateVisible(plate(1000, t0), -1, t0 + 998 * kMs));
  EXPECT_FALSE(plateVisible(plate(0, t0), -1, t0));
  EXPECT_FALSE(plateVisible(plate(0, 0), 0, t0));  // pinned to 0
  PlateSlot hidden = plate(0, 0);
  hidden.phase.on = true;
  hidden.phase.value = 0.002f;
  EXPECT_FALSE(plateVisible(hidden, -1, t0));
  EXPECT_TRUE(plateVisible(hidden, 2, t0));  // a pin above 1 counts as 1
}

}  // namespace

// Feed masks: the quads built from placed surfaces, unbacked Steam overlays, surface and world
// masks; the 24-quad limit, completeness and the rebuild cadence.
#include <functional>

#include "fixture.h"

namespace {

// rebuild() first advances the clock by the quarter second that must lie between builds. update()
// leaves it alone, which is enough for a first build or to test the interval itself.
struct Masks : GeometryFixture {
  void update(bool visible = true) { updateMasks(visible); }
  void rebuild(bool visible = true) {
    now += kSecond / 4;
    update(visible);
  }
};

// The room update program's test for a point on the quad's plane.
bool maskContains(const MaskQuad& q, v3 x) {
  // Projects x onto the quad's axes, which must be unit vectors for the results to be metres. The
  // limits themselves count as outside, and the distance from the plane is not tested.
  v3 d = x - q.origin;
  float u = dot(d, q.right), v = dot(d, q.down);
  return u > q.uMin && u < q.uMax && v > q.vMin && v < q.vMax;
}

void expectExtents(const MaskQuad& q, float uMin, float uMax, float vMin, float vMax) {
  EXPECT_NEAR(q.uMin, uMin, 1e-5);
  EXPECT_NEAR(q.uMax, uMax, 1e-5);
  EXPECT_NEAR(q.vMin, vMin, 1e-5);
  EXPECT_NEAR(q.vMax, vMax, 1e-5);
}

// An empty list still counts as complete and gets a new time, so it differs from a list that could
// not be finished. Surfaces are not even placed in these two cases, hence no lookups.
TEST_F(Masks, HiddenGlassOrNoMaskGivesAnEmptyCompleteList) {
  addSurface("main", kMain);
  addSteam(kMain, 1920, 1080, 0.0005f);
  update(false);
  EXPECT_TRUE(masks.quads.empty());
  EXPECT_TRUE(masks.complete);
  EXPECT_EQ(masks.timeNs, now);

  opt.noMask = true;
  rebuild(true);
  EXPECT_TRUE(masks.quads.empty());
  EXPECT_TRUE(masks.complete);
  EXPECT_EQ(fake.lookups, 0);
}

TEST_F(Masks, MainWindowGetsItsZoneAndMargin) {
  Surface& s = addSurface("main", kMain);
  addSteam(kMain, 1920, 1080, 0.0005f);
  update();
  ASSERT_EQ(masks.quads.size(), 1u);  // the main overlay is covered by its surface
  const MaskQuad& q = masks.quads[0];
  // The window is 0.96 x 0.54 m. Its zone adds 0.15 m at each side, 0.08 m above and 0.25 m below,
  // and the margin 0.06 m all round: 0.96 + 0.21 = 1.17 and 0.54 + 0.31 = 0.85.
  expectExtents(q, -0.21f, 1.17f, -0.14f, 0.85f);
  EXPECT_V3_NEAR(q.origin, s.geometry.O, 1e-7);
  EXPECT_V3_NEAR(q.right, (v3{1, 0, 0}), 1e-6);
  EXPECT_V3_NEAR(q.down, (v3{0, -1, 0}), 1e-6);
  EXPECT_TRUE(masks.complete);
  // Just inside the zone below the window, just outside the margin beside it.
  v3 belowCentre = geometryCentre(s.geometry, 1920, 1080) + v3{0, -(0.27f + 0.30f), 0};
  // Measured down from the top edge, this point is at 0.27 + 0.57 - 0.27 = 0.57 m below the
  // centre, or v = 0.84, within the 0.85 limit. The next is at 0.86, and the last at u = -0.22,
  // beyond -0.21.
  EXPECT_TRUE(maskContains(q, belowCentre));
  EXPECT_FALSE(maskContains(q, belowCentre + v3{0, -0.02f, 0}));
  EXPECT_FALSE(maskContains(q, s.geometry.O + v3{-0.22f, -0.1f, 0}));
}

TEST_F(Masks, RescaledSurfaceMasksTheGlassAndTheSteamOverlay) {
  addSurface("main", kMain);
  addSteam(kMain, 1920, 1080, 0.0005f);
  Surface& bar = addSurface("bar", kBar, 1000, 100);
  addSteam(kBar, 1000, 100, 0.0006f, {0, 1.1f, -1.3f});
  update();
  ASSERT_EQ(bar.geoLabel, "steam(rescaled x0.83)");
  ASSERT_EQ(masks.quads.size(), 3u);
  // The drawn bar is 1000 x 0.0005 = 0.5 m wide and the Steam overlay 1000 x 0.0006 = 0.6 m, so
  // one quad cannot stand for both. Each has 0.12 m around it, twice the margin of an overlay
  // without a surface.
  expectExtents(masks.quads[1], -0.12f, 0.5f + 0.12f, -0.12f, 0.05f + 0.12f);
  expectExtents(masks.quads[2], -0.12f, 0.6f + 0.12f, -0.12f, 0.06f + 0.12f);
  EXPECT_V3_NEAR(masks.quads[2].origin, bar.steamGeometry.O, 1e-7);
  EXPECT_TRUE(masks.complete);
}

TEST_F(Masks, VisibleSteamOverlaysThatNoSurfaceBacksAreMaskedAtTheirOwnSize) {
  struct Case {
    const char* name;
    float mpp;
    bool visible;
    float mouseH;
    size_t quads;
  };
  // The main window accounts for one quad in each case. The keyboard adds one, or two when its
  // pixel size differs enough to be rescaled (0.0006 / 0.0005 = 1.2). A hidden overlay or one with
  // an unusable mouse scale adds none and does not make the list incomplete.
  const Case cases[] = {
      {"same pixel size", 0.0005f, true, 400, 2},
      {"larger pixels: rescaled beside the measured quad", 0.0006f, true, 400, 3},
      {"hidden", 0.0005f, false, 400, 1},
      {"mouse scale below 2", 0.0005f, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake.steam.clear();
    addSurface("main", kMain);
    addSteam(kMain, 1920, 1080, 0.0005f);
    FakeSteam& kb = addSteam(kKeyboard, 1280, c.mouseH, c.mpp, {0, 1.0f, -1.0f});
    kb.visible = c.visible;
    update();
    ASSERT_EQ(masks.quads.size(), c.quads);
    EXPECT_TRUE(masks.complete);
  }
  // The last run's keyboard at the main pixel size: 1280 x 400 px with the plain margin.
  SetUp();
  fake.steam.clear();
  addSurface("main", kMain);
  addSteam(kMain, 1920, 1080, 0.0005f);
  addSteam(kKeyboard, 1280, 400, 0.0005f, {0, 1.0f, -1.0f});
  update();
  ASSERT_EQ(masks.quads.size(), 2u);
  expectExtents(masks.quads[1], -0.06f, 0.64f + 0.06f, -0.06f, 0.2f + 0.06f);
}

TEST_F(Masks, MainOverlayMeasuredDirectlySetsThePixelSizeWhateverTheNames) {
  addSurface("Main", kMain);  // cannot be placed: no lookup for a second after its first
  FakeSteam& st = addSteam(kMain, 1920, 1080, 0.00055f);
  // The single failed transform is used up by the surface's own measurement, so the direct
  // measurement of the same overlay later in the build succeeds.
  st.failTransforms = 1;
  update();
  Surface& s = *surfaces[0];
  EXPECT_EQ(s.geoLabel, "fallback(no transform)");
  ASSERT_EQ(masks.quads.size(), 1u);
  // Measured directly, the main overlay still gets the main window's zone, around 1.056 x 0.594 m.
  expectExtents(masks.quads[0], -0.21f, 1920 * 0.00055f + 0.21f, -0.14f, 1080 * 0.00055f + 0.31f);
  EXPECT_FLOAT_EQ(link.metresPerSteamPx, 0.00055f);
  EXPECT_TRUE(masks.complete);  // the direct measurement stands in for the surface
}

TEST_F(Masks, UnplacedVisibleSurfaceMakesTheListIncomplete) {
  addSurface("main", kMain);
  addSteam(kMain, 1920, 1080, 0.0005f);
  // The references stay valid as more surfaces are added, because the vector holds pointers to
  // them and not the surfaces themselves.
  Surface& panel = addSurface("panel", "other.panel", 400, 300);
  Surface& hidden = addSurface("hidden", "other.hidden", 400, 300);
  hidden.spec.visible = false;
  update();
  EXPECT_EQ(panel.geoLabel, "fallback(no overlay)");
  EXPECT_EQ(masks.quads.size(), 1u);  // the fallback guess is never masked
  EXPECT_FALSE(masks.complete);
  // A hidden surface is not refreshed by the build, so it keeps its initial label and cannot hold
  // up completeness.
  EXPECT_EQ(hidden.geoLabel, "none");

  panel.spec.visible = false;
  rebuild();
  EXPECT_TRUE(masks.complete);
}

TEST_F(Masks, SurfaceMaskIsLiftedTowardTheViewer) {
  Surface& s = addSurface("main", kMain);
  addSteam(kMain, 1920, 1080, 0.0005f);
  s.spec.masks.push_back({100, 50, 200, 100, 0.02f});
  update();
  ASSERT_EQ(masks.quads.size(), 2u);
  const Geometry& g = s.geometry;
  // The mask starts 100 pixels right and 50 down, 0.05 m and 0.025 m from the surface's corner.
  // Its lift of 0.02 comes out as 0.00738 m along the normal, which points at the head.
  EXPECT_V3_NEAR(masks.quads[1].origin, g.O + 100 * g.U + 50 * g.V + v3{0, 0, 0.00738f}, 1e-6);
  expectExtents(masks.quads[1], -0.06f, 0.1f + 0.06f, -0.06f, 0.05f + 0.06f);
}

// A world mask's edges are full lengths in metres, unlike a surface's U and V, which span one
// pixel. They are split into a unit axis and an extent: 0.5 m becomes -0.06 to 0.5 + 0.06 = 0.56.
TEST_F(Masks, WorldMaskTakesItsEdgesWhole) {
  spec.masks.push_back({{0.2f, 1.0f, -1}, {0.5f, 0, 0}, {0, -0.3f, 0}});
  update();
  ASSERT_EQ(masks.quads.size(), 1u);
  const MaskQuad& q = masks.quads[0];
  EXPECT_V3_NEAR(q.right, (v3{1, 0, 0}), 1e-6);
  EXPECT_V3_NEAR(q.down, (v3{0, -1, 0}), 1e-6);
  expectExtents(q, -0.06f, 0.56f, -0.06f, 0.36f);
  EXPECT_TRUE(masks.complete);
}

TEST_F(Masks, RebuildsAtMostEveryQuarterSecondUnlessForced) {
  // Even an empty build starts the interval, so glass that becomes visible 100 ms later waits for
  // the rest of it. Exactly 250 ms is enough; 1 ns less is not.
  update(false);
  uint64_t t0 = now;
  now = t0 + 100000000;  // 100 ms
  update(true);
  EXPECT_EQ(masks.timeNs, t0);
  now = t0 + 249999999;
  update(true);
  EXPECT_EQ(masks.timeNs, t0);
  now = t0 + 250000000;
  update(true);
  EXPECT_EQ(masks.timeNs, now);

  now += 1000;
  masks.builtNs = 0;  // the main loop's forced rebuild
  update(true);
  EXPECT_EQ(masks.timeNs, now);
}

TEST_F(Masks, TwentyFiveWantedQuadsKeepTheFirstTwentyFourAndWarnOnce) {
  // Spec order puts the bar first; the main window still comes first in the list.
  Surface& bar = addSurface("bar", kBar, 1000, 100);
  addSteam(kBar, 1000, 100, 0.0006f, {0, 1.1f, -1.3f});
  Surface& main = addSurface("main", kMain);
  addSteam(kMain, 1920, 1080, 0.0005f);
  // The main window gives 1 + 8 quads, the rescaled bar 2 + 8 and the world 6, which makes 25.
  // World masks come last, so they fill entries 19 to 23 and the one at x = 5 finds no room.
  for (int i = 0; i < 8; i++) {
    main.spec.masks.push_back({float(10 * i), 0, 10, 10, 0});
    bar.spec.masks.push_back({float(10 * i), 0, 10, 10, 0});
  }
  for (int i = 0; i < 6; i++) spec.masks.push_back({{float(i), 2, -2}, {0.1f, 0, 0}, {0, -0.1f, 0}});
  link.metresPerSteamPx = 0.0005f;  // the bar is rescaled from the first build on: two quads

  std::string out;
  testing::internal::CaptureStdout();
  update();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("more than 24 feed mask quads; the room map waits until they fit\n"), std::string::npos);
  ASSERT_EQ(masks.quads.size(), 24u);
  EXPECT_FALSE(masks.complete);
  EXPECT_V3_NEAR(masks.quads[0].origin, main.geometry.O, 1e-7);
  EXPECT_V3_NEAR(masks.quads[23].origin, (v3{4, 2, -2}), 1e-7);  // the sixth world mask is dropped

  testing::internal::CaptureStdout();
  // The list is still too long and stays incomplete, but the warning is not repeated.
  rebuild();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("feed mask quads"), std::string::npos);
  EXPECT_FALSE(masks.complete);

  // Now exactly 24 quads are wanted: a full list is complete as long as nothing was dropped.
  spec.masks.pop_back();
  rebuild();
  EXPECT_EQ(masks.quads.size(), 24u);
  EXPECT_TRUE(masks.complete);
}

// The result tells only whether the list had room. A guess or an invalid placement is skipped and
// still returns true, so false always means that a wanted quad was lost.
TEST_F(Masks, AddMaskIgnoresGuessesAndRefusesAFullList) {
  std::vector<MaskQuad> list;
  const float zone[3] = {0.15f, 0.08f, 0.25f};
  Geometry guess = fallbackGeometry(1920, 1080, head);
  EXPECT_TRUE(addMask(list, guess, 1920, 1080, zone, 0.06f));
  EXPECT_TRUE(addMask(list, Geometry{}, 1920, 1080, zone, 0.06f));
  EXPECT_TRUE(list.empty());
  // Clearing the flag makes the same placement count as a real one, which shows that the flag
  // alone kept it out.
  guess.fallback = false;
  for (int i = 0; i < 24; i++) EXPECT_TRUE(addMask(list, guess, 1920, 1080, zone, 0.06f));
  EXPECT_FALSE(addMask(list, guess, 1920, 1080, zone, 0.06f));
  EXPECT_EQ(list.size(), 24u);
}

}  // namespace

// Steam surface geometry: the four sources in order, measurement, plausibility, rescaling to the
// main window, the lookup cadence and the labels, against the in-memory overlay stand-in.
#include <cmath>
#include <functional>

#include "fixture.h"

namespace {

using Geometry_ = PlacementFixture;

// Runs f with stdout captured and returns what it printed. gtest holds only one stdout capture at
// a time, so f must not start another.
std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// A spec quad is taken as given: its pixel size is the length of U (0.001), no overlay is looked
// up and no label line is printed. The normal is not part of the spec but is turned toward the
// head on each refresh, so it flips from +z to -z once the head moves from z = 0 to z = -3, past
// the quad at z = -1.
TEST_F(Geometry_, SpecQuadFacesTheHeadOnEitherSide) {
  Surface& s = addSurface("main", kMain, 200, 100);
  s.spec.quadValid = true;
  s.spec.quadO = {-0.1f, 1.65f, -1};
  s.spec.quadU = {0.001f, 0, 0};
  s.spec.quadV = {0, -0.001f, 0};
  addSteam(kMain, 1920, 1080, 0.0005f);  // present, but the quad wins

  std::string out = captured([&] { refresh(s); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(s.geoLabel, "spec");
  EXPECT_TRUE(s.geometryFetched);
  EXPECT_FLOAT_EQ(s.geometry.mpp, 0.001f);
  EXPECT_V3_NEAR(s.geometry.N, (v3{0, 0, 1}), 1e-6);
  EXPECT_EQ(fake.lookups, 0);

  head.t = {0, 1.6f, -3};  // behind the quad
  refresh(s);
  EXPECT_V3_NEAR(s.geometry.N, (v3{0, 0, -1}), 1e-6);
}

TEST_F(Geometry_, SpecQuadWithAnUnusableEdgeFallsThroughToMeasurement) {
  struct Case {
    const char* name;
    v3 U, V;
  };
  // Both edges must have a usable length, or the whole quad is passed over. In the last case U
  // squared is 1e60, far above the largest float of about 3.4e38, so its length overflows although
  // each component is finite.
  const Case cases[] = {
      {"zero V", {0.001f, 0, 0}, {0, 0, 0}},
      {"V of 1e-6", {0.001f, 0, 0}, {0, -1e-6f, 0}},
      {"U too long for a float length", {1e30f, 0, 0}, {0, -0.001f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake.steam.clear();
    Surface& s = addSurface("main", kMain);
    s.spec.quadValid = true;
    s.spec.quadO = {0, 1.6f, -1};
    s.spec.quadU = c.U;
    s.spec.quadV = c.V;
    addSteam(kMain, 1920, 1080, 0.0005f);
    refresh(s);
    EXPECT_EQ(s.geoLabel, "steam");
    EXPECT_FLOAT_EQ(s.geometry.mpp, 0.0005f);
  }
}

// The overlay counts 1280 x 720 mouse units while the surface has 1920 x 1080 pixels. The grid
// divides the physical size by the surface's own pixels: 0.768 / 1920 = 0.432 / 1080 = 0.0004 m,
// not the 0.0006 m of a mouse unit.
TEST_F(Geometry_, MeasuredGridSpansTheWholeOverlayWhateverItsMouseScale) {
  Surface& s = addSurface("main", kMain, 1920, 1080);
  FakeSteam& st = addSteam(kMain, 1280, 720, 0.0006f);  // 0.768 x 0.432 m
  refresh(s);
  ASSERT_EQ(s.geoLabel, "steam");
  EXPECT_V3_NEAR(s.geometry.U, (v3{0.768f / 1920, 0, 0}), 1e-9);
  EXPECT_V3_NEAR(s.geometry.V, (v3{0, -0.432f / 1080, 0}), 1e-9);
  // Mouse y grows upward, so the top edge is y = 720, whereas surface pixels count down from the
  // top and V points along -y.
  EXPECT_V3_NEAR(s.geometry.O, st.at(0, 720), 1e-6);  // the top-left corner
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 1920, 1080), st.centre, 1e-5);
  EXPECT_V3_NEAR(s.geometry.N, (v3{0, 0, 1}), 1e-6);
  EXPECT_FLOAT_EQ(link.metresPerSteamPx, 0.768f / 1920);
}

// At 0.06 m a pixel is above the 0.05 m bound, so the measurement is refused. The handle is
// dropped along with it, which is why the next refresh reports a missing overlay instead of a bad
// transform.
TEST_F(Geometry_, AbsurdPixelSizeFailsAsNoTransformAndIsLookedUpASecondLater) {
  Surface& s = addSurface("bar", kBar, 100, 20);
  addSteam(kBar, 100, 20, 0.06f, {0, 1.6f, -3});
  refresh(s);
  EXPECT_EQ(s.geoLabel, "fallback(no transform)");
  EXPECT_EQ(s.steamHandle, 0u);
  EXPECT_FALSE(s.geometryFetched);
  EXPECT_EQ(fake.lookups, 1);

  now += kSecond / 2;
  refresh(s);
  EXPECT_EQ(fake.lookups, 1);
  EXPECT_EQ(s.geoLabel, "fallback(no overlay)");  // no handle until the next lookup
  // The total is now one second and 1 ns after the first lookup; the nanosecond matters because
  // the wait must be exceeded, not just reached.
  now += kSecond / 2 + 1;
  refresh(s);
  EXPECT_EQ(fake.lookups, 2);
}

// A NaN must be stopped at the measurement, since every later position is computed from it; the
// placement used instead has to be finite.
TEST_F(Geometry_, NonFiniteRuntimeAnswersFailTheMeasurement) {
  Surface& s = addSurface("main", kMain);
  addSteam(kMain, 1920, 1080, 0.0005f).nanTransform = true;
  refresh(s);
  EXPECT_EQ(s.geoLabel, "fallback(no transform)");
  EXPECT_TRUE(std::isfinite(s.geometry.O.x));
}

TEST_F(Geometry_, SecondaryOverlaysAreDrawnAtTheMainWindowsPixelSize) {
  struct Case {
    float mpp;
    bool scaleFromOverlay;
    const char* label;
    float wantMpp;
  };
  const Case cases[] = {
      {0.00052f, false, "steam", 0.00052f},                 // ratio 1.04: kept
      {0.0006f, false, "steam(rescaled x0.83)", 0.0005f},   // ratio 1.2: shrunk
      {0.000465f, false, "steam", 0.000465f},               // ratio 0.93: kept
      {0.00045f, false, "steam(rescaled x1.11)", 0.0005f},  // ratio 0.9: grown
      {0.0006f, true, "steam", 0.0006f},                    // "scaleFrom": "overlay"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    fake.steam.clear();
    // Setting the main pixel size by hand spares the test a placed main window. The factor in the
    // label is this size over the measured one: 0.0005 / 0.0006 = 0.83 and 0.0005 / 0.00045 =
    // 1.11.
    link.metresPerSteamPx = 0.0005f;
    Surface& s = addSurface("bar", kBar, 1000, 100);
    s.spec.scaleFromOverlay = c.scaleFromOverlay;
    FakeSteam& st = addSteam(kBar, 1000, 100, c.mpp, {0.1f, 1.2f, -1.3f});
    refresh(s);
    EXPECT_EQ(s.geoLabel, c.label);
    EXPECT_NEAR(s.geometry.mpp, c.wantMpp, 1e-9);
    EXPECT_NEAR(length(s.geometry.V), c.wantMpp, 1e-9);
    EXPECT_EQ(s.rescaled, c.wantMpp != c.mpp);
    // Rescaling keeps the centre; the Steam placement stays as measured.
    EXPECT_V3_NEAR(geometryCentre(s.geometry, 1000, 100), st.centre, 1e-5);
    // The measured placement is kept next to the rescaled one because the feed masks cover both
    // the drawn surface and the Steam overlay behind it.
    EXPECT_NEAR(s.steamGeometry.mpp, c.mpp, 1e-9);
    EXPECT_FLOAT_EQ(link.metresPerSteamPx, 0.0005f);
  }
}

// Setting the main pixel size takes both the exact, case-sensitive name "main" and the main
// overlay's key. The first two surfaces have one each, so the size stays 0 until the third is
// refreshed. While it is 0, nothing is rescaled, and the bar keeps its 0.0007 m.
TEST_F(Geometry_, OnlyTheSurfaceNamedMainSetsTheMainPixelSize) {
  addSteam(kMain, 1920, 1080, 0.0005f);
  addSteam(kBar, 1920, 200, 0.0007f, {0, 1.2f, -1.4f});
  Surface& capital = addSurface("Main", kMain);
  Surface& mainOnBar = addSurface("main", kBar, 1920, 200);
  refresh(capital);
  refresh(mainOnBar);
  EXPECT_EQ(capital.geoLabel, "steam");
  EXPECT_EQ(link.metresPerSteamPx, 0);
  EXPECT_EQ(mainOnBar.geoLabel, "steam");  // nothing to rescale to yet
  EXPECT_EQ(link.metresPerSteamPx, 0);

  Surface& main = addSurface("main", kMain);
  refresh(main);
  EXPECT_FLOAT_EQ(link.metresPerSteamPx, 0.0005f);
}

TEST_F(Geometry_, ImplausiblePlacementsKeepTheHandleAndNameTheReason) {
  struct Case {
    const char* name;
    v3 centre;
    v3 right;
    bool headValid;
    const char* label;
  };
  // The head is at (0, 1.6, 0), so the quad near the origin is about 1.6 m away and passes the
  // distance rule; it needs the origin rule, which holds without a valid head too. The distance
  // rule is skipped when the head is not valid. For the turned quads, the cosine between normal
  // and line of sight is 0.087 at 85 degrees, which is refused, and 0.342 at 70 degrees, which is
  // accepted.
  const Case cases[] = {
      {"origin", {0.02f, 0.01f, 0}, {1, 0, 0}, true, "fallback(quad at the origin)"},
      {"origin without head", {0.02f, 0.01f, 0}, {1, 0, 0}, false, "fallback(quad at the origin)"},
      {"near", {0, 1.6f, -0.1f}, {1, 0, 0}, true, "fallback(quad not 0.3-5 m from the head)"},
      {"near without head", {0, 1.6f, -0.1f}, {1, 0, 0}, false, "steam"},
      {"far", {0, 1.6f, -5.2f}, {1, 0, 0}, true, "fallback(quad not 0.3-5 m from the head)"},
      // Turned 85 degrees about the vertical: seen almost edge-on.
      {"edge-on", {0, 1.6f, -1.43f}, {0.0872f, 0, 0.9962f}, true, "fallback(quad edge-on to the head)"},
      {"turned 70 degrees", {0, 1.6f, -1.43f}, {0.342f, 0, 0.9397f}, true, "steam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fake.steam.clear();
    link.headValid = c.headValid;
    Surface& s = addSurface("main", kMain, 400, 200);
    FakeSteam& st = addSteam(kMain, 400, 200, 0.0005f, c.centre);
    st.right = c.right;
    refresh(s);
    EXPECT_EQ(s.geoLabel, c.label);
    // Here the overlay answered and only its place is implausible, so the handle stays and can be
    // measured again without a lookup. A failed measurement clears it.
    EXPECT_EQ(s.steamHandle, st.handle);
  }
}

TEST_F(Geometry_, FirstFailureGuessesAheadOfTheHeadLaterOnesKeepTheLastPlacement) {
  // Head turned 90 degrees to the left (looking along -x) and pitched down: the guess stays level.
  head = poseFrom(quat{0.7071068f, 0, 0.7071068f, 0}, {0.5f, 1.7f, 0.2f}) *
         poseFrom(quat{std::cos(0.2f), -std::sin(0.2f), 0, 0}, {});
  Surface& s = addSurface("main", kMain, 1920, 1080);
  std::string out = captured([&] { refresh(s); });
  EXPECT_EQ(s.geoLabel, "fallback(no overlay)");
  EXPECT_TRUE(s.geometry.fallback);
  // The guess lies 1.43 m along the heading at head height: x = 0.5 - 1.43 = -0.93, with y still
  // 1.7. Following the 0.4 rad pitch would have put it lower and tilted it.
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 1920, 1080), (v3{0.5f - 1.43f, 1.7f, 0.2f}), 1e-4);
  EXPECT_V3_NEAR(s.geometry.N, (v3{1, 0, 0}), 1e-4);
  EXPECT_FLOAT_EQ(s.geometry.mpp, kSteamPixelM);
  EXPECT_EQ(out, "geometry main: fallback(no overlay) (centre -0.93 1.70 0.20, 0.98 x 0.55 m)\n");

  // Found, measured, then gone: the placement stays where it was measured.
  head = Pose{};
  head.t = {0, 1.6f, 0};
  // The failed lookup holds off the next one for a second, so the clock has to pass that before
  // the new overlay can be found.
  now += 2 * kSecond;
  FakeSteam& st = addSteam(kMain, 1920, 1080, 0.0005f);
  refresh(s);
  ASSERT_EQ(s.geoLabel, "steam");
  Geometry measured = s.geometry;
  st.key = "gone";
  // Three seconds exceed the two for which a known handle is trusted, so this refresh looks the
  // key up again and finds it gone.
  now += 3 * kSecond;
  head.t = {0.3f, 1.6f, 0};
  refresh(s);
  EXPECT_EQ(s.geoLabel, "stale(no overlay)");
  EXPECT_FALSE(s.geometryFetched);
  // The head moved 0.3 m sideways, yet the placement did not: once measured, it is no longer a
  // guess that follows the head.
  EXPECT_V3_NEAR(s.geometry.O, measured.O, 1e-7);
  EXPECT_FALSE(s.geometry.fallback);
}

TEST_F(Geometry_, FallbackFollowsTheHeadWhileNothingIsMeasured) {
  Surface& s = addSurface("main", kMain);
  refresh(s);
  head.t = {1, 1.6f, 0};
  // Only 10 ns pass, so no lookup is due; the guess is computed anew on every refresh regardless.
  now += 10;
  refresh(s);
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 1920, 1080), (v3{1, 1.6f, -1.43f}), 1e-4);
}

TEST_F(Geometry_, EachChangeOfLabelIsPrintedOnce) {
  Surface& s = addSurface("bar", kBar, 1920, 200);
  std::string out = captured([&] {
    refresh(s);
    now += kSecond / 10;
    refresh(s);  // same reason: no second line
  });
  EXPECT_EQ(out, "geometry bar: fallback(no overlay) (centre 0.00 1.60 -1.43, 0.98 x 0.10 m)\n");
  // The main pixel size is still 0 here, so the bar keeps its measured size: 1920 x 0.0005 = 0.96
  // m by 200 x 0.0005 = 0.10 m.
  addSteam(kBar, 1920, 200, 0.0005f, {0, 1.2f, -1.4f});
  now += 2 * kSecond;
  out = captured([&] {
    refresh(s);
    now += kSecond / 10;
    refresh(s);
  });
  EXPECT_EQ(out, "geometry bar: steam (centre 0.00 1.20 -1.40, 0.96 x 0.10 m)\n");
}

TEST_F(Geometry_, KnownHandlesAreConfirmedEveryTwoSecondsAndANewOneIsFollowed) {
  Surface& s = addSurface("main", kMain);
  FakeSteam& st = addSteam(kMain, 1920, 1080, 0.0005f);
  refresh(s);
  uint64_t first = s.steamHandle;
  ASSERT_NE(first, 0u);
  EXPECT_EQ(fake.lookups, 1);
  now += 2 * kSecond;  // not more than 2 s: no lookup
  refresh(s);
  EXPECT_EQ(fake.lookups, 1);

  fake.recreate(kMain);
  st.centre = {0.2f, 1.5f, -1.5f};
  std::string out = captured([&] {
    // One nanosecond beyond the two seconds makes the lookup due, and it returns the new handle.
    // The five seconds that follow include another lookup, at the third, which finds the same
    // handle and must print nothing.
    now += 1;
    refresh(s);
    for (int i = 0; i < 5; i++) {
      now += kSecond;
      refresh(s);
    }
  });
  EXPECT_EQ(out, "main: Steam overlay valve.steam.gamepadui.main has a new handle\n");
  EXPECT_EQ(s.steamHandle, st.handle);
  EXPECT_NE(s.steamHandle, first);
  EXPECT_EQ(s.geoLabel, "steam");
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 1920, 1080), st.centre, 1e-5);
}

// Without fetching, no runtime query is made: an unplaced surface gets the guess and a placed one
// keeps its measurement, label and fetched flag.
TEST_F(Geometry_, WithoutFetchingAPlacedSurfaceKeepsItsPlacement) {
  Surface& s = addSurface("main", kMain);
  refresh(s, false);
  EXPECT_EQ(s.geoLabel, "fallback(not fetched)");
  EXPECT_TRUE(s.geometry.fallback);
  EXPECT_EQ(fake.lookups, 0);

  addSteam(kMain, 1920, 1080, 0.0005f);
  // The clock has not moved since the first refresh. Skipping the fetch does not count as a
  // lookup, so this one runs at once.
  refresh(s);
  ASSERT_EQ(s.geoLabel, "steam");
  Geometry g = s.geometry;
  head.t = {0, 1.6f, -3};  // walked past it: only the normal turns
  std::string out = captured([&] { refresh(s, false); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(s.geoLabel, "steam");
  EXPECT_TRUE(s.geometryFetched);
  EXPECT_V3_NEAR(s.geometry.O, g.O, 1e-7);
  EXPECT_V3_NEAR(s.geometry.N, (v3{0, 0, -1}), 1e-6);
}

// The test window takes precedence over a measurable overlay and makes no lookup, so the main
// pixel size comes from kSteamPixelM instead of the overlay's 0.0007 m. As with measured
// placements, only the surface named "main" sets it.
TEST_F(Geometry_, TestBackdropPinsAWindowAheadAndSetsTheMainPixelSize) {
  Options testBackdrop;
  testBackdrop.testBackdrop = TestBackdrop::Room;
  link.testWindow = chooseBackdrop(testBackdrop).testWindow;
  addSteam(kMain, 1920, 1080, 0.0007f);
  Surface& other = addSurface("Main", kMain, 400, 200);
  refresh(other);
  EXPECT_EQ(other.geoLabel, "test");
  EXPECT_EQ(link.metresPerSteamPx, 0);
  Surface& s = addSurface("main", kMain, 1920, 1080);
  std::string out = captured([&] { refresh(s); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(s.geoLabel, "test");
  EXPECT_V3_NEAR(geometryCentre(s.geometry, 1920, 1080), (v3{0, 1.1f, -1.43f}), 1e-5);
  EXPECT_V3_NEAR(s.geometry.N, (v3{0, 0, 1}), 0);
  EXPECT_FLOAT_EQ(link.metresPerSteamPx, kSteamPixelM);
  EXPECT_EQ(fake.lookups, 0);
}

TEST_F(Geometry_, SurfaceWithoutAnOverlayKeySaysSo) {
  Surface& s = addSurface("panel", "");
  refresh(s);
  EXPECT_EQ(s.geoLabel, "fallback(no overlay key)");
  EXPECT_EQ(fake.lookups, 0);
}

// The times from the first lookup are 0.1 s, where the refusal clears the handle, 0.6 s, where a
// lookup is not yet allowed although the runtime would answer again, and just over 1.1 s, where it
// is found and measured. The last good placement is kept throughout, hence "stale" and not
// "fallback".
TEST_F(Geometry_, MeasurementIsStaleWhileTheRuntimeRefusesIt) {
  Surface& s = addSurface("main", kMain);
  FakeSteam& st = addSteam(kMain, 1920, 1080, 0.0005f);
  refresh(s);
  st.failMouseScale = true;
  now += kSecond / 10;
  refresh(s);
  EXPECT_EQ(s.geoLabel, "stale(no transform)");
  EXPECT_EQ(s.steamHandle, 0u);
  st.failMouseScale = false;
  now += kSecond / 2;
  refresh(s);
  EXPECT_EQ(s.geoLabel, "stale(no overlay)");  // a second after the last lookup, not before
  now += kSecond / 2 + 1;
  refresh(s);
  EXPECT_EQ(s.geoLabel, "steam");
}

}  // namespace

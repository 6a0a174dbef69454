// The choice of a surface's placement, without a runtime: which source wins, and what each source
// and each answer of the runtime make of the placement fields, the label and the main pixel size.
#include "overlay/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// Runs placementSource, choosePlacement and implausible on hand-built surfaces and quads, so no
// runtime has to answer. The first picks a PlacementSource from the spec's quad and two flags. The
// second turns that source, the runtime's answer and the previous Placed into a new placement, its
// label and the main pixel size. The third names why a quad is refused, or returns null. The case
// tables are filled by position, so a field added to a Case has to be added at the same place in
// its rows.
constexpr const char* kMainKey = "valve.steam.gamepadui.main";
constexpr const char* kBarKey = "valve.steam.gamepadui.bar";

// The default size matches quadAt's defaults and the 1920 x 1080 passed to geometryCentre below.
// Change them together, or the expected centres no longer hold.
SurfSpec surface(const char* name, const char* key, int w = 1920, int h = 1080) {
  SurfSpec s;
  s.name = name;
  s.overlayKey = key;
  s.texW = w;
  s.texH = h;
  return s;
}

// An upright w x h quad centred at c, facing +z, at mpp metres per pixel.
Geometry quadAt(v3 c, float mpp, float w = 1920, float h = 1080) {
  Geometry g;
  g.valid = true;
  g.U = {mpp, 0, 0};
  g.V = {0, -mpp, 0};
  g.N = {0, 0, 1};
  g.mpp = mpp;
  // V points down, so O is the top left corner. At 0.0005 m per pixel, a centre of (0, 1.6, -1.43)
  // gives O = (-0.48, 1.87, -1.43).
  g.O = c - (w / 2) * g.U - (h / 2) * g.V;
  return g;
}

float distance(v3 a, v3 b) { return length(a - b); }

// Only quadV varies while quadU stays usable, so one bad edge is enough to reject the quad. An
// edge of 1e30 is finite, but its square exceeds the float range of about 3.4e38. A rejected quad
// falls to the next source in rank, and only Measured depends on fetching being allowed.
TEST(PlacementSource, RanksQuadThenTestWindowThenMeasurement) {
  struct Case {
    const char* name;
    bool quad;
    v3 quadV;
    bool testWindow, fetchAllowed;
    PlacementSource want;
  };
  const Case cases[] = {
      {"quad beats everything", true, {0, -0.001f, 0}, true, true, PlacementSource::SpecQuad},
      {"quad while not fetching", true, {0, -0.001f, 0}, false, false, PlacementSource::SpecQuad},
      {"quad with a zero edge falls through", true, {0, 0, 0}, true, true, PlacementSource::TestWindow},
      {"quad with an edge of 1e-6 falls through",
       true,
       {0, -1e-6f, 0},
       false,
       true,
       PlacementSource::Measured},
      {"quad with an edge too long for floats", true, {0, -1e30f, 0}, false, true, PlacementSource::Measured},
      {"unset quad", false, {0, -0.001f, 0}, false, true, PlacementSource::Measured},
      {"test window even while not fetching", false, {}, true, false, PlacementSource::TestWindow},
      {"nothing to ask", false, {}, false, false, PlacementSource::Kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfSpec s = surface("main", kMainKey);
    s.quadValid = c.quad;
    s.quadO = {0, 1.6f, -1};
    s.quadU = {0.001f, 0, 0};
    s.quadV = c.quadV;
    EXPECT_EQ(placementSource(s, c.testWindow, c.fetchAllowed), c.want);
  }
}

// What each source and answer make of a surface placed before as `before`, with the wearer at
// (0, 1.6, 0) and the main window's pixel size known as 0.0005 m unless a case says otherwise.
TEST(ChoosePlacement, EachSourceAndAnswer) {
  // Nothing leaves the previous Placed at its defaults, which is why rows without an answer then
  // expect a steamMpp of 0. The other two carry 0.0007 m, a size found nowhere else in the table,
  // so a value that was kept can be told from a new one.
  enum class Before { Nothing, Measured, Guess };
  struct Case {
    const char* name;
    const char* surfaceName;
    const char* key;
    PlacementSource source;
    const char* failure;  // the runtime's failure, with Measured
    float measuredMpp;    // the runtime's answer, 1.43 m ahead
    v3 measuredCentre;
    Before before;
    float mainMpp;
    // Expected:
    const char* label;
    bool fetched, rescaled;
    float geometryMpp, steamMpp, mainMppAfter;
    bool announce, guess;
  };
  const v3 ahead{0, 1.6f, -1.43f}, origin{0, 0, 0};
  // Near kSteamPixelM but not equal to it, so EXPECT_FLOAT_EQ tells a surface drawn at the main
  // size from one drawn at the built-in size.
  const float main = 0.0005f;
  // Rescaling compares the measured size with the main one: 0.0005 / 0.001 gives the x0.50 of the
  // label, while 0.00053 is only 6 % off and stays. With a main size of 0 there is nothing to
  // compare with. The main size changes only when both name and key are the main window's: "Main"
  // with the main key and "main" with the bar key leave it alone.
  const Case cases[] = {
      {"main window measured: its size becomes the main size", "main", kMainKey, PlacementSource::Measured,
       nullptr, 0.0006f, ahead, Before::Nothing, main, "steam", true, false, 0.0006f, 0.0006f, 0.0006f, true,
       false},
      {"main key on another surface leaves the main size", "Main", kMainKey, PlacementSource::Measured,
       nullptr, 0.0006f, ahead, Before::Nothing, main, "steam", true, false, 0.0006f, 0.0006f, main, true,
       false},
      {"secondary at twice the size is drawn at the main size", "bar", kBarKey, PlacementSource::Measured,
       nullptr, 0.001f, ahead, Before::Nothing, main, "steam(rescaled x0.50)", true, true, main, 0.001f, main,
       true, false},
      {"secondary within 8 % is left alone", "bar", kBarKey, PlacementSource::Measured, nullptr, 0.00053f,
       ahead, Before::Nothing, main, "steam", true, false, 0.00053f, 0.00053f, main, true, false},
      {"secondary before the main size is known", "bar", kBarKey, PlacementSource::Measured, nullptr, 0.001f,
       ahead, Before::Nothing, 0, "steam", true, false, 0.001f, 0.001f, 0, true, false},
      {"failure after a measurement keeps it", "main", kMainKey, PlacementSource::Measured, "no overlay", 0,
       ahead, Before::Measured, main, "stale(no overlay)", false, false, 0.0007f, 0.0007f, main, true, false},
      {"failure after a guess guesses again", "main", kMainKey, PlacementSource::Measured, "no transform", 0,
       ahead, Before::Guess, main, "fallback(no transform)", false, false, kSteamPixelM, 0.0007f, main, true,
       true},
      {"implausible answer is a failure", "main", kMainKey, PlacementSource::Measured, nullptr, 0.0006f,
       origin, Before::Nothing, main, "fallback(quad at the origin)", false, false, kSteamPixelM, 0, main,
       true, true},
      {"not fetching keeps a placement and its label", "main", kMainKey, PlacementSource::Kept, nullptr, 0,
       ahead, Before::Measured, main, "steam", true, false, 0.0007f, 0.0007f, main, false, false},
      {"not fetching guesses once", "main", kMainKey, PlacementSource::Kept, nullptr, 0, ahead,
       Before::Nothing, main, "fallback(not fetched)", false, false, kSteamPixelM, 0, main, false, true},
      {"test window sets the main size for the main window", "main", kMainKey, PlacementSource::TestWindow,
       nullptr, 0, ahead, Before::Measured, main, "test", true, false, kSteamPixelM, kSteamPixelM,
       kSteamPixelM, false, false},
      {"test window on another surface", "main", kBarKey, PlacementSource::TestWindow, nullptr, 0, ahead,
       Before::Nothing, main, "test", true, false, kSteamPixelM, kSteamPixelM, main, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfSpec spec = surface(c.surfaceName, c.key);
    PlacementInput in;
    in.source = c.source;
    in.head.t = {0, 1.6f, 0};
    in.headValid = true;
    in.metresPerSteamPx = c.mainMpp;
    in.failure = c.failure;
    // A size of 0 means no answer, and in.measured keeps its defaults. The row at the origin
    // passes a complete quad and no failure, so the reason in its label has to come from the
    // plausibility check.
    if (c.measuredMpp > 0) in.measured = quadAt(c.measuredCentre, c.measuredMpp);
    Placed before;
    if (c.before == Before::Measured) {
      // Off to the side at (0.2, 1.5, -1.2), so a placement that was kept cannot be confused with
      // one made afresh 1.43 m ahead.
      before = {quadAt({0.2f, 1.5f, -1.2f}, 0.0007f), quadAt({0.2f, 1.5f, -1.2f}, 0.0007f), true, false,
                "steam"};
    } else if (c.before == Before::Guess) {
      // This guess was made for a default Pose, not for this frame's head, so the centre check
      // below fails if the old guess is merely carried over. The runtime's last quad is held apart
      // in steamGeometry and must survive the new guess.
      before.geometry = fallbackGeometry(1920, 1080, Pose{});
      before.steamGeometry = quadAt(ahead, 0.0007f);
      before.label = "fallback(no overlay)";
    }

    PlacementChoice got = choosePlacement(spec, in, before);
    EXPECT_EQ(got.placed.label, c.label);
    EXPECT_EQ(got.placed.fetched, c.fetched);
    EXPECT_EQ(got.placed.rescaled, c.rescaled);
    EXPECT_FLOAT_EQ(got.placed.geometry.mpp, c.geometryMpp);
    EXPECT_FLOAT_EQ(got.placed.steamGeometry.mpp, c.steamMpp);
    EXPECT_FLOAT_EQ(got.metresPerSteamPx, c.mainMppAfter);
    // Follows the source and not the outcome: the Measured rows expect true even on a failure, the
    // Kept and TestWindow rows false.
    EXPECT_EQ(got.announce, c.announce);
    EXPECT_EQ(got.placed.geometry.fallback, c.guess);
    EXPECT_TRUE(got.placed.geometry.valid);
    if (c.guess) {  // a guess is made for the head of this frame, 1.43 m ahead of it
      EXPECT_LT(distance(geometryCentre(got.placed.geometry, 1920, 1080), ahead), 1e-4f);
    }
    if (c.before == Before::Measured && c.source == PlacementSource::Measured && c.failure) {
      EXPECT_LT(distance(got.placed.geometry.O, before.geometry.O), 1e-7f);
    }
    // Halving 0.001 to 0.0005 moves O from 0.96 m to 0.48 m left of the centre. Shrinking with O
    // held fixed would shift the centre 0.48 m sideways.
    if (c.rescaled) {  // about the measured centre
      EXPECT_LT(distance(geometryCentre(got.placed.geometry, 1920, 1080), c.measuredCentre), 1e-5f);
    }
  }
}

// Every source but the test window turns the glass toward the wearer; the test window faces +z.
TEST(ChoosePlacement, NormalFacesTheHeadExceptForTheTestWindow) {
  SurfSpec spec = surface("main", kMainKey, 200, 100);
  spec.quadValid = true;
  // The edges are metres per pixel, so 200 x 100 pixels from this corner centre the quad at (0,
  // 1.6, -1), straight ahead of the head like the measured one.
  spec.quadO = {-0.1f, 1.65f, -1};
  spec.quadU = {0.001f, 0, 0};
  spec.quadV = {0, -0.001f, 0};
  Placed placed{quadAt({0, 1.6f, -1.43f}, 0.0005f, 200, 100), {}, true, false, "steam"};
  const PlacementSource sources[] = {PlacementSource::SpecQuad, PlacementSource::Kept,
                                     PlacementSource::Measured, PlacementSource::TestWindow};
  for (PlacementSource source : sources) {
    // From z = -3 the measured quad is 1.57 m away, inside the accepted 0.3-5 m, so the flipped
    // normal is that of the measurement and not of a guess.
    for (float z : {0.0f, -3.0f}) {  // in front of the glass, then behind it
      SCOPED_TRACE(std::to_string(int(source)) + " head at z " + std::to_string(z));
      PlacementInput in;
      in.source = source;
      in.head.t = {0, 1.6f, z};
      in.headValid = true;
      in.measured = quadAt({0, 1.6f, -1.43f}, 0.0005f, 200, 100);
      v3 n = choosePlacement(spec, in, placed).placed.geometry.N;
      float want = (source == PlacementSource::TestWindow || z == 0) ? 1 : -1;
      EXPECT_FLOAT_EQ(n.z, want);
    }
  }
}

TEST(Implausible, RefusesPlacementsNoWearerCouldSee) {
  struct Case {
    const char* name;
    v3 centre;
    v3 U;
    bool headValid;
    const char* want;
  };
  // The order of the checks matters in the first row: that quad faces +z with the head straight
  // above it, so it is edge-on too, yet the origin is the reason expected. Without a head the
  // distance cannot be judged, and the quad 6 m away passes.
  const Case cases[] = {
      {"at the origin", {0, 0, 0}, {0.0005f, 0, 0}, true, "quad at the origin"},
      {"at the origin without a head", {0.01f, 0, 0}, {0.0005f, 0, 0}, false, "quad at the origin"},
      {"too close", {0, 1.6f, -0.2f}, {0.0005f, 0, 0}, true, "quad not 0.3-5 m from the head"},
      {"too far", {0, 1.6f, -6}, {0.0005f, 0, 0}, true, "quad not 0.3-5 m from the head"},
      {"too far, but no head known", {0, 1.6f, -6}, {0.0005f, 0, 0}, false, nullptr},
      {"edge-on", {0, 1.6f, -1.43f}, {0, 0, 0.0005f}, true, "quad edge-on to the head"},
      {"ahead", {0, 1.6f, -1.43f}, {0.0005f, 0, 0}, true, nullptr},
  };
  Pose head;
  head.t = {0, 1.6f, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Geometry g = quadAt({0, 0, 0}, 0.0005f);
    // Only U is replaced and N stays +z, which would still face the head. The edge-on row
    // therefore needs the facing worked out from U and V.
    g.U = c.U;
    g.O = c.centre - 960.0f * g.U - 540.0f * g.V;
    const char* got = implausible(g, 1920, 1080, head, c.headValid);
    // A null result is turned into a word first, since a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(got ? std::string(got) : "(plausible)", c.want ? std::string(c.want) : "(plausible)");
  }
}

}  // namespace

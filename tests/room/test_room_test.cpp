// The test backdrop's procedural room on llvmpipe: its colours at chosen directions against the
// CPU evaluation of its formulas, the stripes chart, and the hole behind the mask quads.
#include "steps/test_room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "room_gl.h"
#include "spec/spec.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

constexpr int W = 1024;
constexpr int H = 512;

v3 rgbOf(const Rgba& c) { return {c.r, c.g, c.b}; }
float diff(v3 a, v3 b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}
std::string resultLine(const char* what, float known, float luminance) {
  char line[120];
  std::snprintf(line, sizeof line, "test room %s: %.0f%% known, mean luma %.2f\n", what, known * 100,
                luminance);
  return line;
}

// The masks with every extent moved outward by e metres (inward for a negative e).
std::vector<MaskQuad> grownBy(std::vector<MaskQuad> masks, float e) {
  for (MaskQuad& q : masks) {
    q.uMin -= e;
    q.uMax += e;
    q.vMin -= e;
    q.vMax += e;
  }
  return masks;
}

// Texels of an RGBA8 map whose known flag disagrees with the rays from `centre` through `masks`:
// unknown exactly where a ray crosses a quad. Texels within 2 mm of a quad's edge may go either way.
// `holes` counts the texels surely behind a quad.
int holeMismatches(const std::vector<uint8_t>& bytes, v3 centre, const std::vector<MaskQuad>& masks, int& holes) {
  std::vector<MaskQuad> inner = grownBy(masks, -0.002f), outer = grownBy(masks, 0.002f);
  int off = 0;
  holes = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      v3 d = texelDir(x, y, W, H);
      uint8_t a = bytes[(static_cast<size_t>(y) * W + x) * 4 + 3];
      if (rayMasked(centre, d, inner)) {
        ++holes;
        off += a != 0;
      } else if (!rayMasked(centre, d, outer)) {
        off += a != 255;
      }
    }
  return off;
}

v3 srgbIn(v3 c) { return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f)}; }

struct Spot {
  const char* what;
  v3 toward;   // a point of the box room, metres from the map centre
  v3 feature;  // the feature's own colour (sRGB values), to show the direction is on it
};

// Points in the middle of each feature (front wall z = -2.3, left wall x = -2.6, floor y = -1.1,
// ceiling y = 1.5).
const Spot kRoomSpots[] = {
    {"front wall slat", {-1.035f, 0.9f, -2.3f}, {0.42f, 0.27f, 0.16f}},
    {"LED strip", {-1.6075f, 0.5f, -2.3f}, {1.0f, 0.98f, 0.92f}},
    {"picture sky", {-0.2f, 0.58f, -2.3f}, {0.0f, 0.0f, 0.0f}},
    {"picture sun", {0.10f, 0.30f, -2.3f}, {1.0f, 0.85f, 0.3f}},
    {"picture frame", {-0.335f, 0.35f, -2.3f}, {0.92f, 0.92f, 0.92f}},
    {"desk edge", {0.9f, -0.33f, -2.3f}, {0.75f, 0.62f, 0.45f}},
    {"daylight window", {-2.6f, 0.7f, -0.5f}, {1.0f, 0.99f, 0.96f}},
    {"window mullion", {-2.6f, 0.4f, -1.3f}, {0.85f, 0.85f, 0.85f}},
    {"couch", {2.4f, -0.5f, -0.8f}, {0.62f, 0.12f, 0.14f}},
    {"back wall", {0.5f, 0.3f, 2.8f}, {0.45f, 0.45f, 0.47f}},
    {"floor tile", {0.75f, -1.1f, 0.75f}, {0.40f, 0.38f, 0.35f}},
    {"other floor tile", {0.25f, -1.1f, 0.75f}, {0.26f, 0.25f, 0.23f}},
    {"rug", {0.0f, -1.1f, -1.0f}, {0.16f, 0.24f, 0.52f}},
    {"ceiling lamp", {1.6f, 1.5f, 0.0f}, {1.0f, 0.97f, 0.9f}},
    {"ceiling", {0.8f, 1.5f, 0.8f}, {0.78f, 0.78f, 0.76f}},
};

class TestRoom : public ::testing::Test {
 protected:
  void SetUp() override { room = &freshRoom(state.map); }
  void TearDown() override { state.map.release(); }
  // The backdrop the options choose, and the placement link's test window with it.
  void choose(int pattern, bool hole) {
    opt.testBackdrop = pattern == 1 ? TestBackdrop::Stripes : TestBackdrop::Room;
    opt.testHole = hole;
    backdrop = chooseBackdrop(opt);
    link.testWindow = backdrop.testWindow;
  }
  TestRoomParts parts() {
    return {state, feed, roomGpu().programs.progTestroom, backdrop, {surfaces, opt, spec}, link};
  }
  // Paints with makeTestRoom (the eye at `head`) and returns its printed line.
  std::string make(int pattern, bool hole, v3 head = kTestHead) {
    choose(pattern, hole);
    ::testing::internal::CaptureStdout();
    makeTestRoom(parts(), poseFrom({}, head), 123456789);
    return ::testing::internal::GetCapturedStdout();
  }
  // The parts painting uses: no runtime, so surfaces sit in the test window or their spec quad.
  RoomState state;
  FeedState feed;
  Options opt;
  Backdrop backdrop;
  Spec spec;
  std::vector<std::unique_ptr<Surface>> surfaces;
  PlacementLink link;
  Room* room = nullptr;
};

TEST_F(TestRoom, RoomColoursMatchTheFormulasAtChosenDirections) {
  std::string line = make(0, false);
  Image map = decodeMap(currentMapBytes(*room), W, H);
  for (const Spot& s : kRoomSpots) {
    int x, y;
    texelToward(s.toward, W, H, x, y);
    v3 want = testRoomColour(texelDir(x, y, W, H), 0);
    if (s.feature.x > 0) {
      EXPECT_LT(diff(want, srgbIn(s.feature)), 0.02f) << s.what << ": not on the feature";
    }
    EXPECT_LT(diff(rgbOf(map.at(x, y)), want), 0.01f) << s.what;
    EXPECT_EQ(map.at(x, y).a, 1.0f) << s.what;
  }
  float known, luminance;
  room->stats(known, luminance);
  EXPECT_NEAR(known, 1.0f, 1e-4f);
  EXPECT_EQ(line, resultLine("room", known, luminance));
}

TEST_F(TestRoom, EveryTexelMatchesTheFormulas) {
  for (int pattern : {0, 1}) {
    make(pattern, false);
    Image map = decodeMap(currentMapBytes(*room), W, H);
    int off = 0, edges = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Away from the features' edges (and the steep ramps of the chart's lines, a third of a
        // texel around) the GPU's and the CPU's rounding cannot disagree.
        v3 d = texelDir(x, y, W, H);
        v3 want = testRoomColour(d, pattern);
        if (diff(rgbOf(map.at(x, y)), want) < 0.01f) continue;
        bool edge = false;
        for (float du : {-0.3f, 0.0f, 0.3f})
          for (float dv : {-0.3f, 0.0f, 0.3f}) {
            v3 near = dirFromEquirect((x + 0.5f + du) / W, (y + 0.5f + dv) / H);
            edge = edge || diff(testRoomColour(near, pattern), want) > 0.005f;
          }
        off += !edge;
        edges += edge;
      }
    EXPECT_EQ(off, 0) << "pattern " << pattern;
    EXPECT_LT(edges, W * H / 50) << "pattern " << pattern;
  }
}

TEST_F(TestRoom, StripesAreAFullyKnownChart) {
  std::string line = make(1, false);
  float known, luminance;
  room->stats(known, luminance);
  EXPECT_EQ(known, 1.0f);
  EXPECT_EQ(line, resultLine("stripes", known, luminance));
  Image map = decodeMap(currentMapBytes(*room), W, H);
  // Azimuth 2.25 degrees is white, 0.75 black; the band at elevation 5 red, 15 green, 25 blue,
  // -5 blue (bands count down from the horizon too); 10 degrees is a thin line.
  struct {
    float azDeg, elDeg;
  } spots[] = {{2.25f, 5}, {0.75f, 5}, {-0.75f, 15}, {40.0f, 25}, {-100.0f, -5}, {2.25f, 10}, {160.0f, -62}};
  for (auto s : spots) {
    float az = s.azDeg * 3.14159265f / 180, el = s.elDeg * 3.14159265f / 180;
    v3 d{std::sin(az) * std::cos(el), std::sin(el), -std::cos(az) * std::cos(el)};
    int x, y;
    texelToward(d, W, H, x, y);
    EXPECT_LT(diff(rgbOf(map.at(x, y)), testRoomColour(texelDir(x, y, W, H), 1)), 0.01f)
        << s.azDeg << ", " << s.elDeg;
  }
  int x, y;
  texelToward({std::sin(0.03927f), 0, -std::cos(0.03927f)}, W, H, x, y);
  EXPECT_GT(map.at(x, y).g, 0.5f);  // the white stripe at 2.25 degrees, on the horizon's line
}

TEST_F(TestRoom, SetsTheFeedLuminanceTheCentreAndItsFlags) {
  EXPECT_FALSE(room->centreSet);
  int before = room->current;
  make(0, false);
  EXPECT_TRUE(state.testRoomMade);
  EXPECT_TRUE(feed.envValid);
  EXPECT_TRUE(state.changed);
  EXPECT_EQ(state.firstFeedNs, 123456789u);
  EXPECT_EQ(room->updates, 1u);
  EXPECT_NE(room->current, before);
  EXPECT_TRUE(room->centreSet);
  EXPECT_EQ(room->centre.y, 1.1f);
  float known, luminance;
  room->stats(known, luminance);
  EXPECT_EQ(feed.env, std::max(luminance, 0.06f));

  // A first integration time already set is kept.
  state.firstFeedNs = 5;
  make(0, false);
  EXPECT_EQ(state.firstFeedNs, 5u);
}

TEST(TestBackdropLine, NamesTheFixedHeadAndTheEyeOffset) {
  Options o;
  o.testHead[0] = 0.3f;
  EXPECT_EQ(testBackdropLine(o),
            "test backdrop: no camera, fixed head at 0.00 1.10 0.00 (eye offset 0.30 0.00 0.00), "
            "window 1.43 m ahead\n");
}

// A window-sized quad 1.43 m ahead, a tilted one to the right, and one behind the centre: with the
// hole, exactly the directions whose rays from the centre cross them are unknown (a quad's plane
// behind a ray's start never masks it); the fill then continues the walls beside the hole.
TEST_F(TestRoom, HoleLeavesExactlyTheMaskedDirectionsUnknown) {
  v3 c = kTestHead;
  std::vector<MaskQuad> masks = {
      {c + v3{-0.49f, 0.28f, -1.43f}, {1, 0, 0}, {0, -1, 0}, -0.21f, 1.19f, -0.14f, 0.81f},
      {c + v3{1.2f, 0.3f, -0.9f}, normalize({0.6f, 0, 0.8f}), {0, -1, 0}, 0, 0.8f, 0, 0.5f},
      {c + v3{1.5f, 0.5f, 1.0f}, {1, 0, 0}, {0, -1, 0}, 0, 1, 0, 1},
  };
  room->centre = c;
  room->centreSet = true;
  room->drawTestRoom(roomGpu().programs.progTestroom, 0, true, masks);
  std::vector<uint8_t> bytes = currentMapBytes(*room);
  int holes = 0;
  EXPECT_EQ(holeMismatches(bytes, c, masks, holes), 0);
  EXPECT_GT(holes, 10000);
  // The quad behind: its centre's direction is unknown, the opposite one (whose line meets the
  // quad's plane behind the centre) stays known.
  auto alphaToward = [&](v3 d) {
    int x, y;
    texelToward(d, W, H, x, y);
    return bytes[(static_cast<size_t>(y) * W + x) * 4 + 3];
  };
  EXPECT_EQ(alphaToward({2.0f, 0, 1.0f}), 0);
  EXPECT_EQ(alphaToward({-2.0f, 0, -1.0f}), 255);

  float known, luminance;
  room->stats(known, luminance);
  EXPECT_NEAR(known, 1.0f - holes / float(W * H), 2e-3f);

  // The fill of the hole against the CPU evaluation of the fill on the same map.
  FillReference ref = referenceFill(decodeMap(bytes, W, H), room->emptyGrey);
  Image filled = readDecoded(room->filled);
  float worst = 0;
  for (size_t i = 0; i < filled.px.size(); ++i)
    worst = std::max(worst, diff(rgbOf(filled.px[i]), rgbOf(ref.filled.px[i])));
  EXPECT_LT(worst, 0.01f);

  // Without the hole flag the same masks hide nothing.
  room->drawTestRoom(roomGpu().programs.progTestroom, 0, false, masks);
  std::vector<uint8_t> full = currentMapBytes(*room);
  int unknown = 0;
  for (size_t i = 3; i < full.size(); i += 4) unknown += full[i] != 255;
  EXPECT_EQ(unknown, 0);
}

TEST_F(TestRoom, AHoleLineSaysSoAndOnlyTheFirst24MasksCount) {
  std::string line = make(0, true);
  float known, luminance;
  room->stats(known, luminance);
  EXPECT_EQ(line, resultLine("room (hole behind the UI)", known, luminance));

  // 25 quads, the last one covering the whole forward view: it is beyond the limit and ignored.
  v3 c = kTestHead;
  std::vector<MaskQuad> masks(24, MaskQuad{c + v3{3, 0, 3}, {1, 0, 0}, {0, -1, 0}, 0, 0.01f, 0, 0.01f});
  masks.push_back({c + v3{-5, 5, -1}, {1, 0, 0}, {0, -1, 0}, 0, 10, 0, 10});
  int x, y;
  texelToward({0, 0, -1}, W, H, x, y);
  size_t ahead = (static_cast<size_t>(y) * W + x) * 4 + 3;
  room->drawTestRoom(roomGpu().programs.progTestroom, 0, true, masks);
  EXPECT_EQ(currentMapBytes(*room)[ahead], 255);
  room->drawTestRoom(roomGpu().programs.progTestroom, 0, true, {masks.back()});
  EXPECT_EQ(currentMapBytes(*room)[ahead], 0);
}

// The daemon's surfaces as the demo has them, with a secondary surface behind the same window, one
// hidden, one at a fixed spec quad to the right, a spec mask on the main window and a world mask.
void addDemoLikeSurfaces(Spec& layer, std::vector<std::unique_ptr<Surface>>& surfaces) {
  Spec spec;
  std::string error;
  ASSERT_TRUE(parseSpec(kDemoSpec, spec, error)) << error;
  SurfSpec main = spec.surfaces.at(0);
  main.masks.push_back({100, 50, 200, 100, 0.02f});
  SurfSpec keyboard;
  keyboard.name = "keyboard";
  keyboard.overlayKey = "valve.steam.gamepadui.keyboard";
  keyboard.texW = 1280;
  keyboard.texH = 400;
  SurfSpec hidden = keyboard;
  hidden.name = "hidden";
  hidden.visible = false;
  hidden.texW = 4000;  // it would mask most of the view
  hidden.texH = 3000;
  SurfSpec side = keyboard;
  side.name = "side";
  side.overlayKey = "valve.steam.gamepadui.bar";
  side.texW = 1000;
  side.texH = 600;
  side.quadValid = true;
  side.quadO = {1.0f, 1.5f, -1.0f};
  side.quadU = {0, 0, 0.0005f};
  side.quadV = {0, -0.0005f, 0};
  // The main window is masked first whatever its place in the spec.
  spec.surfaces = {keyboard, hidden, main, side};
  spec.masks.push_back({{-1.5f, 2.0f, -1.0f}, {0.5f, 0, 0}, {0, -0.3f, 0}});
  layer = spec;
  for (const SurfSpec& s : spec.surfaces) {
    surfaces.push_back(std::make_unique<Surface>());
    surfaces.back()->spec = s;
  }
}

// Built, the test backdrop's quads are the glass of each visible surface at the fixed window 1.43 m
// ahead (the main window with the zone, the others with the plain margin), the spec quad where the
// spec puts it, the spec mask lifted by its depth, and the world mask. With "room-hole", the unknown
// texels are exactly the directions whose rays from the map centre cross them, though the eye is
// moved; "room" leaves none unknown.
TEST_F(TestRoom, BackdropHoleIsTheSurfacesSpecMasksAndWorldMasks) {
  addDemoLikeSurfaces(spec, surfaces);
  const float k = kSteamPixelM;
  const float winZ = -1.43f;
  const std::vector<MaskQuad> want = {
      {{-960 * k, 1.1f + 540 * k, winZ}, {1, 0, 0}, {0, -1, 0}, -0.21f, 1920 * k + 0.21f, -0.14f, 1080 * k + 0.31f},
      {{-640 * k, 1.1f + 200 * k, winZ}, {1, 0, 0}, {0, -1, 0}, -0.06f, 1280 * k + 0.06f, -0.06f, 400 * k + 0.06f},
      {{1.0f, 1.5f, -1.0f}, {0, 0, 1}, {0, -1, 0}, -0.06f, 0.56f, -0.06f, 0.36f},
      {{-860 * k, 1.1f + 490 * k, winZ + 0.02f * 0.369f}, {1, 0, 0}, {0, -1, 0}, -0.06f, 200 * k + 0.06f, -0.06f,
       100 * k + 0.06f},
      {{-1.5f, 2.0f, -1.0f}, {1, 0, 0}, {0, -1, 0}, -0.06f, 0.56f, -0.06f, 0.36f},
  };
  choose(0, true);
  ::testing::internal::CaptureStdout();
  std::vector<MaskQuad> built = testBackdropMasks({surfaces, opt, spec}, link, poseFrom({}, kTestHead), 1);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(built.size(), want.size());
  auto near = [](v3 a, v3 b) { return diff(a, b) < 1e-5f; };
  for (size_t i = 0; i < want.size(); ++i) {
    const MaskQuad &b = built[i], &w = want[i];
    EXPECT_TRUE(near(b.origin, w.origin)) << i << ": " << b.origin.x << " " << b.origin.y << " " << b.origin.z;
    EXPECT_TRUE(near(b.right, w.right)) << i;
    EXPECT_TRUE(near(b.down, w.down)) << i;
    EXPECT_NEAR(b.uMin, w.uMin, 1e-5f) << i;
    EXPECT_NEAR(b.uMax, w.uMax, 1e-5f) << i;
    EXPECT_NEAR(b.vMin, w.vMin, 1e-5f) << i;
    EXPECT_NEAR(b.vMax, w.vMax, 1e-5f) << i;
  }

  std::string line = make(0, true, kTestHead + v3{0.3f, 0, 0});
  std::vector<uint8_t> bytes = currentMapBytes(*room);
  int holes = 0;
  EXPECT_EQ(holeMismatches(bytes, kTestHead, want, holes), 0);
  // Every quad leaves its own hole: the direction of each one's centre is unknown.
  for (const MaskQuad& q : want) {
    v3 centre = q.origin + ((q.uMin + q.uMax) / 2) * q.right + ((q.vMin + q.vMax) / 2) * q.down;
    int x, y;
    texelToward(centre - kTestHead, W, H, x, y);
    EXPECT_EQ(bytes[(static_cast<size_t>(y) * W + x) * 4 + 3], 0) << centre.x << " " << centre.y << " " << centre.z;
  }
  float known, luminance;
  room->stats(known, luminance);
  EXPECT_NEAR(known, 1.0f - holes / float(W * H), 2e-3f);
  EXPECT_LT(known, 0.97f);
  EXPECT_EQ(line, resultLine("room (hole behind the UI)", known, luminance));

  state.testRoomMade = false;
  make(0, false);
  std::vector<uint8_t> full = currentMapBytes(*room);
  int unknown = 0;
  for (size_t i = 3; i < full.size(); i += 4) unknown += full[i] != 255;
  EXPECT_EQ(unknown, 0);
}

}  // namespace

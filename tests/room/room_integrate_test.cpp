// The room update pass on llvmpipe against the CPU evaluation of its rules at chosen texels (and,
// for what must never be painted, at every texel): first sightings, the frame's fading border,
// directions behind the camera, mask quads, the blend of later frames, the feed texture's size
// and mip, and the head pose at the frame's exposure time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "room_gl.h"
#include "steps/update_room.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

constexpr int W = 1024;
constexpr int H = 512;
constexpr uint64_t kMs = 1000000ull;

struct Rgb8 {
  uint8_t r, g, b;
};

std::vector<uint8_t> solidFeed(int w, int h, Rgb8 c) { return uniformMap(w, h, c.r, c.g, c.b, 255); }

v3 linearOf(Rgb8 c) {
  return {srgbToLinear(c.r / 255.0f), srgbToLinear(c.g / 255.0f), srgbToLinear(c.b / 255.0f)};
}

Rgba decodedTexel(const std::vector<uint8_t>& bytes, int x, int y) {
  const uint8_t* p = &bytes[(static_cast<size_t>(y) * W + x) * 4];
  return {srgbToLinear(p[0] / 255.0f), srgbToLinear(p[1] / 255.0f), srgbToLinear(p[2] / 255.0f),
          p[3] / 255.0f};
}

int encoded(float linear) { return static_cast<int>(std::lround(linearToSrgb(linear) * 255)); }

// The stored bytes of texel (x, y) against a linear colour and alpha, within `tol` bytes.
::testing::AssertionResult texelIs(const std::vector<uint8_t>& bytes, int x, int y, const Rgba& want,
                                   int tol = 1) {
  const uint8_t* p = &bytes[(static_cast<size_t>(y) * W + x) * 4];
  int e[4] = {encoded(want.r), encoded(want.g), encoded(want.b), static_cast<int>(std::lround(want.a * 255))};
  for (int i = 0; i < 4; ++i)
    if (std::abs(p[i] - e[i]) > tol)
      return ::testing::AssertionFailure()
             << "texel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
             << " " << int(p[3]) << ", want " << e[0] << " " << e[1] << " " << e[2] << " " << e[3];
  return ::testing::AssertionSuccess();
}

bool sameTexel(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int y) {
  size_t i = (static_cast<size_t>(y) * W + x) * 4;
  return a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2] && a[i + 3] == b[i + 3];
}

// A rotation by yaw about +y (positive turns left), then pitch about +x, at t.
Pose turned(float yaw, float pitch, v3 t) {
  Pose y = poseFrom({std::cos(yaw / 2), 0, std::sin(yaw / 2), 0}, t);
  Pose p = poseFrom({std::cos(pitch / 2), std::sin(pitch / 2), 0, 0}, {});
  return y * p;
}

FeedCalib calibOf(const FeedCamera& cam) {
  FeedCalib c;
  c.su = cam.su;
  c.ou = cam.ou;
  c.sv = cam.sv;
  c.ov = cam.ov;
  return c;
}

// The texel of the horizon row (y = H / 2) in front of a camera at `cam` whose weight lies in
// (lo, hi), walking right from azimuth `fromX`; -1 when there is none.
int texelWithWeight(const FeedCamera& cam, int fromX, int y, float lo, float hi) {
  for (int x = fromX; x < W; ++x) {
    FeedHit h = referenceFeedHit(x, y, W, H, cam);
    if (h.w > lo && h.w < hi) return x;
  }
  return -1;
}

class RoomIntegrate : public ::testing::Test {
 protected:
  void SetUp() override {
    room = &freshRoom(true);
    room->centre = {0, 1.6f, 0};
    room->centreSet = true;
    cam.centre = room->centre;
    cam.radius = room->radius;
    cam.pose.t = room->centre;
  }
  void paint(const std::vector<uint8_t>& feed, int fw, int fh, float ema) {
    room->setFeed(feed.data(), fw, fh);
    room->ema = ema;
    ASSERT_TRUE(room->integrate(cam.pose, calibOf(cam), cam.masks));
  }
  Room* room = nullptr;
  FeedCamera cam;
};

TEST_F(RoomIntegrate, AFirstSightingTakesTheFeedColourWithAlphaTheEdgeWeight) {
  const Rgb8 feed{200, 120, 60};
  paint(solidFeed(320, 240, feed), 320, 240, 0.45f);
  std::vector<uint8_t> map = currentMapBytes(*room);
  v3 c = linearOf(feed);

  int x, y;
  texelToward({0, 0, -1}, W, H, x, y);
  ASSERT_EQ(referenceFeedHit(x, y, W, H, cam).w, 1.0f);
  EXPECT_TRUE(texelIs(map, x, y, {c.x, c.y, c.z, 1}));

  // In the outer 4 % of the frame the weight fades: colour and alpha follow the smoothstep.
  for (float lo : {0.1f, 0.4f, 0.7f}) {
    int ex = texelWithWeight(cam, x, y, lo, lo + 0.2f);
    ASSERT_GE(ex, 0);
    float w = referenceFeedHit(ex, y, W, H, cam).w;
    EXPECT_TRUE(texelIs(map, ex, y, referenceBlend({}, w, c, 0.45f))) << "weight " << w;
  }
  // Outside the frame nothing is known yet.
  int outside = texelWithWeight(cam, x, y, -1, 1e-9f);
  ASSERT_GT(outside, x);
  EXPECT_TRUE(texelIs(map, outside, y, {}, 0));
}

// Every texel the CPU says gets no weight keeps its bytes exactly, over the whole map: behind the
// camera (including straight behind it, where the projection alone would land mid-frame) and
// outside the frame. Texels within a hair of either border are left out.
TEST_F(RoomIntegrate, DirectionsBehindTheCameraOrOutsideTheFrameAreNeverPainted) {
  std::vector<uint8_t> prev = uniformMap(W, H, 10, 20, 30, 100);
  uploadMap(*room, prev);
  cam.pose = turned(0.7f, 0.25f, room->centre + v3{0.2f, -0.1f, 0.3f});
  const Rgb8 feed{230, 230, 40};
  paint(solidFeed(320, 240, feed), 320, 240, 0.6f);
  std::vector<uint8_t> map = currentMapBytes(*room);

  int kept = 0, painted = 0, behindX = 0, behindY = 0;
  float mostBehind = -1e9f;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      FeedHit h = referenceFeedHit(x, y, W, H, cam);
      if (h.qz > mostBehind) {
        mostBehind = h.qz;
        behindX = x;
        behindY = y;
      }
      bool clearlyOut = h.qz > -0.049f || h.edge < -1e-3f;
      if (clearlyOut) {
        kept++;
        if (!sameTexel(map, prev, x, y)) ADD_FAILURE() << "texel " << x << "," << y << " was painted";
      } else if (h.w == 1) {
        painted++;
      }
    }
  EXPECT_GT(kept, W * H / 2);
  EXPECT_GT(painted, 10000);
  // Straight behind, the projection q.xy / -q.z is near the frame's centre: only the depth test
  // keeps it out.
  FeedCamera mirrored = cam;
  mirrored.pose = cam.pose * turned(3.14159265f, 0, {});
  EXPECT_EQ(referenceFeedHit(behindX, behindY, W, H, mirrored).w, 1.0f);
  EXPECT_TRUE(sameTexel(map, prev, behindX, behindY));
}

// Whether the ray toward texel (x, y) is masked, and not within 1 cm of a quad's border.
bool clearlyMasked(const FeedCamera& cam, int x, int y, bool& clear) {
  auto grown = [&](float by) {
    FeedCamera c = cam;
    for (MaskQuad& q : c.masks) {
      q.uMin -= by;
      q.uMax += by;
      q.vMin -= by;
      q.vMax += by;
    }
    return referenceFeedHit(x, y, W, H, c).masked;
  };
  bool inner = grown(-0.01f), outer = grown(0.01f);
  clear = inner == outer;
  return inner;
}

TEST_F(RoomIntegrate, ATexelSeenThroughAMaskQuadKeepsItsColourAndAlpha) {
  std::vector<uint8_t> prev = uniformMap(W, H, 10, 20, 30, 100);
  uploadMap(*room, prev);
  // The camera sits off the map centre: the masked rays start at the camera, not at the centre.
  cam.pose.t = room->centre + v3{0.15f, 0.05f, 0};
  v3 ahead = room->centre + v3{-0.3f, 0.2f, -1.0f};  // 0.6 x 0.4 m, 1 m ahead
  v3 behind = room->centre + v3{-0.6f, 0.3f, 1.0f};  // behind the camera: never masks
  cam.masks = {{ahead, {1, 0, 0}, {0, -1, 0}, 0, 0.6f, 0, 0.4f},
               {behind, {1, 0, 0}, {0, -1, 0}, 0, 1.2f, 0, 0.6f}};
  const Rgb8 feed{40, 200, 90};
  paint(solidFeed(320, 240, feed), 320, 240, 0.45f);
  std::vector<uint8_t> map = currentMapBytes(*room);
  Rgba before = decodedTexel(prev, 0, 0);
  Rgba after = referenceBlend(before, 1, linearOf(feed), 0.45f);

  int masked = 0, open = 0;
  FeedCamera unmasked = cam;
  unmasked.masks.clear();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (referenceFeedHit(x, y, W, H, unmasked).w != 1) continue;
      bool clear = false;
      bool m = clearlyMasked(cam, x, y, clear);
      if (!clear) continue;
      if (m) {
        masked++;
        if (!sameTexel(map, prev, x, y)) ADD_FAILURE() << "masked texel " << x << "," << y << " was painted";
      } else {
        open++;
        if (open % 97 == 0) {
          EXPECT_TRUE(texelIs(map, x, y, after));
        }
      }
    }
  EXPECT_GT(masked, 2000);  // the quad spans about 33 x 23 degrees: thousands of texels
  EXPECT_GT(open, 10000);
  // Straight ahead of the camera lies inside the front quad; the ray back through the rear quad is
  // not masked by it.
  int x, y;
  texelToward(cam.pose.t + v3{0, 0, -1} - room->centre, W, H, x, y);
  EXPECT_TRUE(sameTexel(map, prev, x, y));
  texelToward({0.45f, 0, -1}, W, H, x, y);
  EXPECT_TRUE(texelIs(map, x, y, after));
}

TEST_F(RoomIntegrate, AFeedOfAnotherSizeRecreatesTheTexture) {
  room->setFeed(solidFeed(320, 240, {200, 0, 0}).data(), 320, 240);
  unsigned first = room->feed.texture;
  EXPECT_EQ(room->feed.levels, 9);
  room->setFeed(solidFeed(320, 240, {0, 200, 0}).data(), 320, 240);
  EXPECT_EQ(room->feed.texture, first);  // same size: uploaded in place
  const Rgb8 blue{20, 40, 220};
  paint(solidFeed(160, 120, blue), 160, 120, 0.45f);
  EXPECT_EQ(room->feed.width, 160);
  EXPECT_EQ(room->feed.height, 120);
  EXPECT_EQ(room->feed.levels, 8);
  // Where the old 320 x 240 frame would still show at uv (0.8, 0.8) if the new frame had only been
  // written into its corner, the map has the new frame's colour.
  std::vector<uint8_t> map = currentMapBytes(*room);
  v3 dir{(0.8f - cam.ou) / cam.su, (0.8f - cam.ov) / cam.sv, -1};
  int x, y;
  texelToward(dir, W, H, x, y);
  FeedHit h = referenceFeedHit(x, y, W, H, cam);
  ASSERT_NEAR(h.u, 0.8f, 0.01f);
  ASSERT_NEAR(h.v, 0.8f, 0.01f);
  v3 c = linearOf(blue);
  EXPECT_TRUE(texelIs(map, x, y, {c.x, c.y, c.z, 1}));
}

TEST_F(RoomIntegrate, TheFeedIsSampledAtTheMipOfAMapTexel) {
  paint(solidFeed(320, 240, {90, 90, 90}), 320, 240, 0.45f);
  float lod = -1;
  glGetUniformfv(room->progUpdate->id, room->progUpdate->loc("uFeedLod"), &lod);
  EXPECT_NEAR(lod, 0.4327f, 1e-4f);

  // A 1280-wide feed of 2 x 2 pixel checks is sampled at level 2.43, where each texel averages
  // 4 x 4 pixels: a flat mid grey (linear 0.5), where level 0 would show black and white.
  std::vector<uint8_t> checks(1280 * 960 * 4);
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1280; ++x) {
      uint8_t c = ((x / 2 + y / 2) % 2) ? 255 : 0;
      uint8_t* p = &checks[(static_cast<size_t>(y) * 1280 + x) * 4];
      p[0] = p[1] = p[2] = c;
      p[3] = 255;
    }
  Room& fresh = freshRoom(true);
  fresh.centre = cam.centre;
  fresh.centreSet = true;
  fresh.setFeed(checks.data(), 1280, 960);
  fresh.ema = 0.45f;
  ASSERT_TRUE(fresh.integrate(cam.pose, calibOf(cam), {}));
  glGetUniformfv(fresh.progUpdate->id, fresh.progUpdate->loc("uFeedLod"), &lod);
  EXPECT_NEAR(lod, 2.4327f, 1e-4f);
  std::vector<uint8_t> map = currentMapBytes(fresh);
  int cx, cy;
  texelToward({0, 0, -1}, W, H, cx, cy);
  for (int dy = -20; dy <= 20; dy += 5)
    for (int dx = -30; dx <= 30; dx += 3)
      EXPECT_TRUE(texelIs(map, cx + dx, cy + dy, {0.5f, 0.5f, 0.5f, 1}, 3));
}

// integrateFeedFrame as the loop runs it: the blend weight for glass shown and hidden, the head
// pose at the exposure time with the feed eye's offset, and the counters.
class FeedFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    room = &freshRoom(parts.room.map);
    room->centre = {0, 1.6f, 0};
    room->centreSet = true;
    parts.masks.complete = true;
    parts.masks.timeNs = t0;
    // The right eye, 32 mm out and toed in by 0.1 rad.
    parts.feed.eyeToHead = turned(-0.1f, 0, {0.032f, 0, 0});
  }
  void TearDown() override { parts.room.map.release(); }
  void frame(const std::vector<uint8_t>& pixels, int w, int h, uint64_t captureNs, bool visible) {
    parts.feed.frame.pixels = pixels;
    parts.feed.frame.width = w;
    parts.feed.frame.height = h;
    parts.feed.frame.captureNs = captureNs;
    parts.feed.frame.luminance = 0.3f;
    integrateFeedFrame(parts.room, parts.feed, parts.frameClock, parts.masks,
                       {visible, captureNs + 2 * kMs, 0, false});
  }
  const uint64_t t0 = 50000 * kMs;
  // The parts the integration takes, fresh for each test; the dashboard never changed.
  struct Parts {
    RoomState room;
    FeedState feed;
    FrameClock frameClock;
    FeedMasks masks;
  } parts;
  Room* room = nullptr;
};

struct BlendCase {
  const char* name;
  bool visible;
  uint8_t prevAlpha;
  float weight;  // the blend weight that applies
};

class SecondFrame : public FeedFrames, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(SecondFrame, BlendsByTheWeightOfTheGlassState) {
  const BlendCase& c = GetParam();
  std::vector<uint8_t> prev = uniformMap(W, H, 180, 60, 30, c.prevAlpha);
  uploadMap(*room, prev);
  recordPose(parts.feed.poseHistory, t0, turned(0, 0, room->centre));
  const Rgb8 feed{30, 90, 210};
  uint64_t updates = room->updates;
  frame(solidFeed(320, 240, feed), 320, 240, t0 + 20 * kMs, c.visible);
  EXPECT_EQ(room->updates, updates + 1);
  EXPECT_EQ(parts.frameClock.roomUpdatesWindow, 1u);
  EXPECT_NE(parts.room.firstFeedNs, 0u);
  EXPECT_TRUE(parts.room.changed);
  EXPECT_EQ(parts.room.skipped, 0u);

  std::vector<uint8_t> map = currentMapBytes(*room);
  int x, y;
  texelToward({0, 0, -1}, W, H, x, y);
  Rgba before = decodedTexel(prev, x, y);
  v3 f = linearOf(feed);
  v3 want = v3{before.r, before.g, before.b} + (f - v3{before.r, before.g, before.b}) * c.weight;
  EXPECT_TRUE(texelIs(map, x, y, {want.x, want.y, want.z, 1}));
  // The fill ran: the filled map knows the texel.
  EXPECT_EQ(readTargetBytes(room->filled)[(static_cast<size_t>(y) * W + x) * 4 + 3], 255);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondFrame,
                         ::testing::Values(BlendCase{"GlassShown", true, 255, 0.45f},
                                           BlendCase{"GlassHidden", false, 255, 0.6f},
                                           // Half known: the unknown share is replaced outright.
                                           BlendCase{"HalfKnown", true, 128, 1 - 128 / 255.0f}),
                         [](const ::testing::TestParamInfo<BlendCase>& i) {
                           return std::string(i.param.name);
                         });

// The head turns 0.4 rad left over 100 ms; a frame that arrives 64 ms in was exposed 14 ms
// earlier, at 50 ms, when the head had turned 0.2 rad. The feed is red left of its centre and blue
// right of it, so the horizon of the map shows where the camera pointed.
TEST_F(FeedFrames, TheFrameIsPaintedFromTheFeedEyeAtItsExposureTime) {
  recordPose(parts.feed.poseHistory, t0, turned(0, 0, room->centre));
  recordPose(parts.feed.poseHistory, t0 + 100 * kMs, turned(0.4f, 0, room->centre));
  std::vector<uint8_t> feed = solidFeed(320, 240, {220, 20, 20});
  for (int y = 0; y < 240; ++y)
    for (int x = 160; x < 320; ++x) {
      uint8_t* p = &feed[(static_cast<size_t>(y) * 320 + x) * 4];
      p[0] = 20;
      p[2] = 220;
    }
  frame(feed, 320, 240, t0 + 64 * kMs, true);
  std::vector<uint8_t> map = currentMapBytes(*room);

  auto expectFrom = [&](const Pose& head, bool& matches, int& checked) {
    FeedCamera c;
    c.centre = room->centre;
    c.radius = room->radius;
    c.pose = head * parts.feed.eyeToHead;
    matches = true;
    checked = 0;
    for (int y = H / 2 - 40; y < H / 2 + 40; y += 8)
      for (int x = 0; x < W; ++x) {
        FeedHit h = referenceFeedHit(x, y, W, H, c);
        if (h.w != 1 || std::fabs(h.u - 0.5f) < 3.0f / 320) continue;
        v3 want = linearOf(h.u < 0.5f ? Rgb8{220, 20, 20} : Rgb8{20, 20, 220});
        checked++;
        if (!texelIs(map, x, y, {want.x, want.y, want.z, 1})) matches = false;
      }
  };
  bool matches = false;
  int checked = 0;
  expectFrom(turned(0.2f, 0, room->centre), matches, checked);
  EXPECT_TRUE(matches);
  EXPECT_GT(checked, 2000);
  // The pose at arrival, or the same pose without the eye's offset, would not explain the map.
  expectFrom(turned(0.4f * 0.64f, 0, room->centre), matches, checked);
  EXPECT_FALSE(matches);
  Pose eye = parts.feed.eyeToHead;
  parts.feed.eyeToHead = Pose{};
  expectFrom(turned(0.2f, 0, room->centre), matches, checked);
  EXPECT_FALSE(matches);
  parts.feed.eyeToHead = eye;
}

}  // namespace

namespace {

// Hidden shots fill around their footprint only; the glass, when it shows or the feed streams
// without it, gets a whole fill at once (without waiting for a frame), and frames then are filled
// whole.
TEST_F(FeedFrames, HiddenShotsFillAroundTheFootprintAndTheShowingFillsWhole) {
  recordPose(parts.feed.poseHistory, t0, turned(0, 0, room->centre));
  std::vector<uint8_t> feed = solidFeed(320, 240, {30, 90, 210});
  frame(feed, 320, 240, t0 + 20 * kMs, false);
  EXPECT_EQ(room->partialFills, 1);
  // Hidden, with no new frame: nothing more is filled.
  std::vector<uint8_t> lagging = readTargetBytes(room->filled);
  parts.room.changed = false;
  updateRoom(parts.room, parts.feed, parts.frameClock, parts.masks, {false, t0 + 40 * kMs, 0, false});
  EXPECT_EQ(room->partialFills, 1);
  EXPECT_EQ(readTargetBytes(room->filled), lagging);
  EXPECT_FALSE(parts.room.changed);

  // Shown: a whole fill of the same map, and the glass is told.
  updateRoom(parts.room, parts.feed, parts.frameClock, parts.masks, {true, t0 + 60 * kMs, 0, false});
  EXPECT_EQ(room->partialFills, 0);
  EXPECT_TRUE(parts.room.changed);
  std::vector<uint8_t> shown = readTargetBytes(room->filled);
  EXPECT_NE(shown, lagging);
  room->fill();
  EXPECT_EQ(readTargetBytes(room->filled), shown);

  frame(feed, 320, 240, t0 + 80 * kMs, true);
  EXPECT_EQ(room->partialFills, 0);

  // Streaming with the dashboard hidden (--force, --once) draws the glass too.
  frame(feed, 320, 240, t0 + 100 * kMs, false);
  EXPECT_EQ(room->partialFills, 1);
  parts.feed.capture.wanted = true;
  updateRoom(parts.room, parts.feed, parts.frameClock, parts.masks, {false, t0 + 120 * kMs, 0, false});
  EXPECT_EQ(room->partialFills, 0);
  frame(feed, 320, 240, t0 + 140 * kMs, false);
  EXPECT_EQ(room->partialFills, 0);
}

}  // namespace

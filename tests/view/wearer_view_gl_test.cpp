// The wearer view on llvmpipe against values computed here from the compositing rules: where an
// overlay's corners land in each eye, what texture bounds, side-by-side stereo, sort order, colour,
// alpha and premultiplication do to the picture, that an overlay riding the right controller
// follows it, that the passthrough is the camera stand-in's room, and that a new submission of the
// same buffer reaches a renderer kept from one world to the next (the live page's).
#include <gtest/gtest.h>
#include <openvr.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "gfx.h"
#include "room_model.h"
#include "tracking.h"
#include "view_source.h"
#include "wearer_view.h"

using namespace tzo;

namespace {

constexpr int kW = 240, kH = 200;

Gfx g_gfx;
wearer::Renderer g_renderer;

struct GpuEnvironment : ::testing::Environment {
  void SetUp() override {
    ASSERT_TRUE(g_gfx.init());
    ASSERT_TRUE(wearer::initRenderer(g_renderer));
  }
  void TearDown() override {
    wearer::releaseRenderer(g_renderer);
    g_gfx.teardown();
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

struct Rgb {
  float r, g, b;
};

float decode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float encode(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}
Rgb bytesToLinear(const uint8_t* p) {
  return {decode(p[0] / 255.0f), decode(p[1] / 255.0f), decode(p[2] / 255.0f)};
}

// A texture of four flat quadrants (top-left, top-right, bottom-left, bottom-right), 4 bytes a
// pixel with the given alpha byte.
struct Image {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> bytes;
};
Image quadrants(uint32_t w, uint32_t h, const uint8_t (*c)[4]) {
  Image im{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      int q = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
      std::copy(c[q], c[q] + 4, &im.bytes[(size_t(y) * w + x) * 4]);
    }
  return im;
}
Image flat(uint32_t w, uint32_t h, const uint8_t c[4]) {
  const uint8_t all[4][4] = {
      {c[0], c[1], c[2], c[3]}, {c[0], c[1], c[2], c[3]}, {c[0], c[1], c[2], c[3]}, {c[0], c[1], c[2], c[3]}};
  return quadrants(w, h, all);
}

wearer::Overlay overlay(const char* key, const Image& im, v3 at, v3 ypr, float width) {
  wearer::Overlay o;
  o.key = key;
  o.width = width;
  o.transform = poseFrom(vrsim::quatFromYpr(ypr), at);
  o.pixels = {im.bytes.data(), im.w, im.h, im.w * 4, false, false, 0};
  return o;
}

// The wearer at (0, 1.6, 0) looking along -z, eyes 64 mm apart, each with its own asymmetric field.
wearer::Scene baseScene() {
  wearer::Scene s;
  s.head = poseFrom(quat{}, {0, 1.6f, 0});
  s.eyes[0].toHead.t = {-0.032f, 0, 0};
  s.eyes[1].toHead.t = {0.032f, 0, 0};
  s.eyes[0].fov = {-1.1f, 0.9f, 0.8f, -1.0f};
  s.eyes[1].fov = {-0.9f, 1.1f, 0.8f, -1.0f};
  s.room.shown = false;
  return s;
}

std::vector<uint8_t> render(const wearer::Scene& s, wearer::Which which, wearer::Report* report = nullptr,
                            int w = kW) {
  std::vector<uint8_t> px;
  wearer::Report r;
  EXPECT_TRUE(wearer::renderView(g_renderer, s, which, w, kH, px, r));
  if (report) *report = r;
  return px;
}

const uint8_t* at(const std::vector<uint8_t>& px, int x, int y, int w = kW) {
  return &px[(size_t(y) * w + x) * 4];
}

// Where a world point lands in an eye's picture, computed from the eye's offset and its tangents.
bool project(v3 p, int eye, float& x, float& y) {
  v3 e = p - v3{eye ? 0.032f : -0.032f, 1.6f, 0};  // the head is unrotated
  if (e.z >= 0) return false;
  const wearer::Fov f = baseScene().eyes[eye].fov;
  x = (e.x / -e.z - f.left) / (f.right - f.left) * kW;
  y = (f.top - e.y / -e.z) / (f.top - f.bottom) * kH;
  return true;
}

void expectNear(const uint8_t* p, Rgb want, const char* what, int tolerance = 3) {
  EXPECT_NEAR(p[0], encode(want.r) * 255, tolerance) << what;
  EXPECT_NEAR(p[1], encode(want.g) * 255, tolerance) << what;
  EXPECT_NEAR(p[2], encode(want.b) * 255, tolerance) << what;
}

const uint8_t kWhite[4] = {255, 255, 255, 255};

TEST(WearerView, CornersLandWhereTransformAndWidthPutThemInEachEye) {
  Image im = flat(64, 32, kWhite);
  wearer::Scene s = baseScene();
  v3 centre{0.1f, 1.7f, -1.5f};
  s.overlays.push_back(overlay("o", im, centre, {20, 10, 0}, 0.6f));
  Pose pose = poseFrom(vrsim::quatFromYpr({20, 10, 0}), centre);
  float hw = 0.3f, hh = 0.3f * 32 / 64;
  for (int eye = 0; eye < 2; eye++) {
    std::vector<uint8_t> px = render(s, eye ? wearer::Which::Right : wearer::Which::Left);
    float cx, cy;
    ASSERT_TRUE(project(centre, eye, cx, cy));
    for (int corner = 0; corner < 4; corner++) {
      v3 local{corner & 1 ? hw : -hw, corner & 2 ? hh : -hh, 0};
      float x, y;
      ASSERT_TRUE(project(pose.apply(local), eye, x, y));
      // Three pixels toward the centre lie on the quad, three away from it off the quad.
      float dx = cx - x, dy = cy - y, len = std::hypot(dx, dy);
      dx /= len;
      dy /= len;
      const uint8_t* in = at(px, int(x + 3 * dx), int(y + 3 * dy));
      const uint8_t* out = at(px, int(x - 3 * dx), int(y - 3 * dy));
      EXPECT_GT(in[0], 250) << "eye " << eye << " corner " << corner;
      EXPECT_LT(out[0], 5) << "eye " << eye << " corner " << corner;
    }
  }
}

const uint8_t kQuadrantColours[4][4] = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

TEST(WearerView, TextureBoundsPickThePartShownAndItsAspect) {
  Image im = quadrants(64, 32, kQuadrantColours);
  wearer::Scene s = baseScene();
  v3 centre{0, 1.6f, -1.5f};
  s.overlays.push_back(overlay("o", im, centre, {}, 0.5f));
  float cx, cy, topY, topX;
  ASSERT_TRUE(project(centre, 0, cx, cy));
  // The left half of the texture is 32 x 32: a square quad 0.5 m tall, its top half red.
  s.overlays[0].bounds[2] = 0.5f;
  std::vector<uint8_t> px = render(s, wearer::Which::Left);
  ASSERT_TRUE(project(centre + v3{0, 0.2f, 0}, 0, topX, topY));
  expectNear(at(px, int(topX), int(topY)), {1, 0, 0}, "upper quarter of the square: red");
  float x, y;
  ASSERT_TRUE(project(centre + v3{0, -0.2f, 0}, 0, x, y));
  expectNear(at(px, int(x), int(y)), {0, 0, 1}, "lower quarter of the square: blue");
  // The full texture is half as tall: 0.2 m above the centre is off it.
  s.overlays[0].bounds[2] = 1;
  px = render(s, wearer::Which::Left);
  expectNear(at(px, int(topX), int(topY)), {0, 0, 0}, "full bounds: 0.2 m above the centre is off the quad");
  // One quadrant's bounds show only that quadrant.
  float b[4] = {0.5f, 0.5f, 1, 1};
  std::copy(b, b + 4, s.overlays[0].bounds);
  px = render(s, wearer::Which::Left);
  expectNear(at(px, int(cx) - 12, int(cy) - 6), {1, 1, 0}, "bottom-right quadrant only");
  expectNear(at(px, int(cx) + 12, int(cy) + 6), {1, 1, 0}, "bottom-right quadrant only");
}

TEST(WearerView, SideBySideGivesEachEyeItsHalf) {
  const uint8_t halves[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}};
  Image im = quadrants(64, 32, halves);
  v3 centre{0, 1.6f, -1.5f};
  struct Case {
    uint32_t flag;
    Rgb left, right;
  } cases[] = {{vr::VROverlayFlags_SideBySide_Parallel, {1, 0, 0}, {0, 1, 0}},
               {vr::VROverlayFlags_SideBySide_Crossed, {0, 1, 0}, {1, 0, 0}}};
  for (const Case& c : cases) {
    wearer::Scene s = baseScene();
    s.overlays.push_back(overlay("o", im, centre, {}, 0.4f));
    s.overlays[0].flags = c.flag;
    std::vector<uint8_t> px = render(s, wearer::Which::Pair, nullptr, kW);
    float x, y;
    for (int eye = 0; eye < 2; eye++) {
      ASSERT_TRUE(project(centre, eye, x, y));
      // Each half is 32 x 32: the quad is square, so 0.15 m above the centre is still on it.
      float tx, ty;
      ASSERT_TRUE(project(centre + v3{0, 0.15f, 0}, eye, tx, ty));
      const int w = 2 * kW;
      expectNear(&px[(size_t(y) * w + size_t(x) + eye * kW) * 4], eye ? c.right : c.left, "eye's half");
      expectNear(&px[(size_t(ty) * w + size_t(tx) + eye * kW) * 4], eye ? c.right : c.left, "square quad");
    }
  }
}

TEST(WearerView, SortOrderThenDistanceDecideWhatIsOnTop) {
  const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  Image near = flat(16, 16, red), far = flat(16, 16, green);
  struct Case {
    uint32_t nearSort, farSort;
    Rgb seen;
  } cases[] = {{0, 0, {1, 0, 0}}, {0, 1, {0, 1, 0}}, {1, 0, {1, 0, 0}}};
  for (const Case& c : cases) {
    wearer::Scene s = baseScene();
    // Listed nearest first, so the list's order decides nothing.
    s.overlays.push_back(overlay("near", near, {0, 1.6f, -1.0f}, {}, 0.3f));
    s.overlays.push_back(overlay("far", far, {0, 1.6f, -2.0f}, {}, 1.0f));
    s.overlays[0].sortOrder = c.nearSort;
    s.overlays[1].sortOrder = c.farSort;
    std::vector<uint8_t> px = render(s, wearer::Which::Left);
    float x, y;
    ASSERT_TRUE(project({0, 1.6f, -1.0f}, 0, x, y));
    expectNear(at(px, int(x), int(y)), c.seen, "sort order, then the nearer on top");
  }
}

// Over an opaque grey backdrop overlay, one texel (R, G, B, A bytes) blended as OpenVR defines it:
// decoded from sRGB unless the submission was linear, un-premultiplied when flagged, tinted by the
// colour, its alpha times the overlay's alpha.
TEST(WearerView, ColourAlphaPremultiplicationAndColourSpaceBlendAsDefined) {
  const uint8_t grey[4] = {128, 128, 128, 255};
  Image back = flat(16, 16, grey);
  struct Case {
    uint8_t texel[4];
    bool premultiplied;
    bool linear;
    float colour[3];
    float alpha;
  } cases[] = {
      {{200, 100, 50, 128}, false, false, {1, 1, 1}, 1},
      {{100, 50, 25, 128}, true, false, {1, 1, 1}, 1},
      {{200, 100, 50, 128}, false, false, {1, 0.5f, 0.25f}, 0.5f},
      {{100, 50, 25, 128}, true, true, {1, 1, 1}, 0.75f},
      {{40, 220, 90, 255}, false, true, {0.5f, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    Image front = flat(16, 16, c.texel);
    wearer::Scene s = baseScene();
    s.overlays.push_back(overlay("back", back, {0, 1.6f, -2.0f}, {}, 1.5f));
    s.overlays.push_back(overlay("front", front, {0, 1.6f, -1.0f}, {}, 0.3f));
    wearer::Overlay& o = s.overlays[1];
    if (c.premultiplied) o.flags = vr::VROverlayFlags_IsPremultiplied;
    o.colorSpace = c.linear ? vr::ColorSpace_Linear : vr::ColorSpace_Auto;
    std::copy(c.colour, c.colour + 3, o.colour);
    o.alpha = c.alpha;
    std::vector<uint8_t> px = render(s, wearer::Which::Left);
    float a = c.texel[3] / 255.0f;
    float want[3];
    for (int k = 0; k < 3; k++) {
      float v = c.texel[k] / 255.0f;
      if (c.premultiplied) v /= a;
      if (!c.linear) v = decode(v);
      float alpha = a * c.alpha;
      want[k] = v * c.colour[k] * alpha + decode(128 / 255.0f) * (1 - alpha);
    }
    float x, y;
    ASSERT_TRUE(project({0, 1.6f, -1.0f}, 0, x, y));
    expectNear(at(px, int(x), int(y)), {want[0], want[1], want[2]}, "blend");
  }
}

TEST(WearerView, AnOverlayOnTheRightControllerFollowsIt) {
  Image im = flat(16, 16, kWhite);
  wearer::Scene s = baseScene();
  wearer::Overlay o = overlay("held", im, {0, 0.05f, 0}, {}, 0.08f);
  o.relativeTo = 2;
  s.overlays.push_back(o);
  for (v3 hand : {v3{0.2f, 1.3f, -0.5f}, v3{-0.1f, 1.5f, -0.6f}}) {
    s.devices = {{0, s.head, true}, {2, poseFrom(vrsim::quatFromYpr({30, 0, 0}), hand), true}};
    std::vector<uint8_t> px = render(s, wearer::Which::Left);
    float x, y;
    ASSERT_TRUE(project(hand + v3{0, 0.05f, 0}, 0, x, y));
    EXPECT_GT(at(px, int(x), int(y))[0], 250) << "on the controller at " << hand.x;
    // Where the other hand position would put it, nothing.
    float ox, oy;
    ASSERT_TRUE(
        project((hand.x > 0 ? v3{-0.1f, 1.5f, -0.6f} : v3{0.2f, 1.3f, -0.5f}) + v3{0, 0.05f, 0}, 0, ox, oy));
    EXPECT_LT(at(px, int(ox), int(oy))[0], 5);
  }
  // A controller that lost tracking carries nothing, and the view says so.
  s.devices[1].valid = false;
  wearer::Report report;
  std::vector<uint8_t> px = render(s, wearer::Which::Left, &report);
  EXPECT_EQ(report.drawn, 0);
  ASSERT_EQ(report.unsupported.size(), 1u);
  EXPECT_EQ(report.unsupported[0].key, "held");
}

TEST(WearerView, PassthroughIsTheRoomTheCameraFilms) {
  wearer::Scene s = baseScene();
  s.room.shown = true;
  s.head = poseFrom(vrsim::quatFromYpr({25, -10, 0}), {0.3f, 1.5f, 0.2f});
  std::vector<uint8_t> px = render(s, wearer::Which::Right);
  Pose eye = s.head * s.eyes[1].toHead;
  const wearer::Fov f = s.eyes[1].fov;
  int checked = 0;
  for (int y = 10; y < kH; y += 37)
    for (int x = 7; x < kW; x += 41) {
      float tx = f.left + (x + 0.5f) / kW * (f.right - f.left),
            ty = f.top - (y + 0.5f) / kH * (f.top - f.bottom);
      v3 d{eye.m[0] * tx + eye.m[1] * ty - eye.m[2], eye.m[3] * tx + eye.m[4] * ty - eye.m[5],
           eye.m[6] * tx + eye.m[7] * ty - eye.m[8]};
      v3 want = roomBoxColour(eye.t - kRoomCentre, normalize(d));
      // Edges of the room's patterns may fall between a pixel's centre and its neighbour's.
      Rgb got = bytesToLinear(at(px, x, y));
      if (std::fabs(encode(got.r) - encode(want.x)) < 0.03f &&
          std::fabs(encode(got.g) - encode(want.y)) < 0.03f &&
          std::fabs(encode(got.b) - encode(want.z)) < 0.03f)
        checked++;
    }
  EXPECT_GE(checked, 28) << "of 36 sampled pixels";
}

// The live page draws a world again only when its JSON differs from the last one drawn, and its
// renderer skips uploads by identity: a daemon that submits into the same buffer of the same size
// must change both, or the page freezes on the first picture.
TEST(WearerView, ANewSubmissionOfTheSameBufferIsANewWorldAndANewPicture) {
  vrsim::ViewSource first;
  first.eyeW = kW;
  first.eyeH = kH;
  first.scene = baseScene();
  const uint32_t kAb24 = 'A' | 'B' << 8 | '2' << 16 | '4' << 24;
  first.textures.push_back({7, -1, 16, 8, 64, 0, kAb24, 3, vrsim::textureIdentity(7, 3)});
  Image im = flat(16, 8, kWhite);
  first.scene.overlays.push_back(overlay("player", im, {0, 1.6f, -1}, {0, 0, 0}, 0.5f));
  first.from.push_back({0, false, "", 0, 0});
  vrsim::ViewSource next = first;
  next.textures[0].submits = 4;
  next.textures[0].identity = vrsim::textureIdentity(7, 4);
  const std::string a = vrsim::viewSourceJson(first), b = vrsim::viewSourceJson(next);
  EXPECT_NE(a, b) << "two submissions of one buffer read as the same world";

  const uint8_t kRed[4] = {255, 0, 0, 255}, kGreen[4] = {0, 255, 0, 255};
  float x, y;
  ASSERT_TRUE(project({0, 1.6f, -1}, 0, x, y));
  wearer::Scene scene = baseScene();
  uint64_t identities[2] = {0, 0};
  const uint8_t* colours[2] = {kRed, kGreen};
  for (int i = 0; i < 2; i++) {
    std::vector<int> fds = {dup(0)};
    vrsim::ViewSource read;
    std::string error;
    ASSERT_TRUE(vrsim::readViewSource(i ? b : a, fds, read, error)) << error;
    close(fds[0]);
    ASSERT_EQ(read.textures.size(), 1u);
    identities[i] = read.textures[0].identity;
    // The buffer's bytes change in place, as a daemon's ring buffer does between submissions.
    im = flat(16, 8, colours[i]);
    scene.overlays = {overlay("player", im, {0, 1.6f, -1}, {0, 0, 0}, 0.5f)};
    scene.overlays[0].pixels.identity = identities[i];
    std::vector<uint8_t> px = render(scene, wearer::Which::Left);
    expectNear(at(px, int(x), int(y)), {colours[i][0] / 255.0f, colours[i][1] / 255.0f, 0},
               i ? "the second submission" : "the first submission");
  }
  EXPECT_NE(identities[0], 0u) << "the identity is lost on the way";
  EXPECT_NE(identities[0], identities[1]);
}

// A renderer kept from one view to the next copies the passthrough it drew last while the eyes
// it is drawn for stay put: each picture must be byte for byte the one a fresh renderer draws, in
// every order of eyes, head poses and rooms.
TEST(WearerView, AKeptPassthroughGivesTheSamePictureAsOneDrawnAnew) {
  Image im = flat(32, 16, kWhite);
  wearer::Scene still = baseScene();
  still.room.shown = true;
  still.overlays.push_back(overlay("panel", im, {0.1f, 1.5f, -1}, {10, 0, 0}, 0.3f));
  still.overlays.back().alpha = 0.5f;
  wearer::Scene turned = still;
  turned.head = poseFrom(vrsim::quatFromYpr({3, -2, 0}), {0, 1.6f, 0});
  wearer::Scene stripes = still;
  stripes.room.stripes = true;
  wearer::Scene dark = still;
  dark.room.shown = false;
  const struct {
    const wearer::Scene* scene;
    wearer::Which which;
    const char* what;
  } views[] = {{&still, wearer::Which::Left, "left"},
               {&still, wearer::Which::Left, "left again"},
               {&still, wearer::Which::Right, "the right eye of the same head"},
               {&still, wearer::Which::Pair, "the pair"},
               {&still, wearer::Which::Pair, "the pair again"},
               {&stripes, wearer::Which::Pair, "the stripes from the same head"},
               {&turned, wearer::Which::Pair, "the head turned"},
               {&dark, wearer::Which::Pair, "no room"},
               {&turned, wearer::Which::Pair, "the turned head again"},
               {&turned, wearer::Which::Left, "its left eye"}};
  wearer::Renderer kept;
  ASSERT_TRUE(wearer::initRenderer(kept));
  for (const auto& v : views) {
    std::vector<uint8_t> fromKept, fresh;
    wearer::Report report;
    ASSERT_TRUE(wearer::renderView(kept, *v.scene, v.which, kW, kH, fromKept, report)) << v.what;
    wearer::Renderer anew;
    ASSERT_TRUE(wearer::initRenderer(anew));
    ASSERT_TRUE(wearer::renderView(anew, *v.scene, v.which, kW, kH, fresh, report)) << v.what;
    wearer::releaseRenderer(anew);
    EXPECT_TRUE(fromKept == fresh) << v.what;
  }
  wearer::releaseRenderer(kept);
}

}  // namespace

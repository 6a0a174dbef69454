// The dumps on llvmpipe: the room map and known mask as written, surfaces read back from their
// targets (one eye, two eyes with a crop, never drawn, no geometry), and the view program's pixels
// against the CPU evaluation of its rays: the test room behind, the room map with dimming, the cover
// and a slab from their texels, and the stand-in page with and without holes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "../room/room_gl.h"
#include "dump/dump_room.h"
#include "dump/dump_surfaces.h"
#include "dump/view.h"
#include "dump_files.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    out.push_back(text.substr(at, nl - at));
  return out;
}

std::string captured(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST(RoomDump, FilledMapAndKnownMaskAsStored) {
  Room& room = freshRoom();
  std::string dir = scratch("room") + "/new/dir";
  std::string out = captured([&] { EXPECT_TRUE(dumpRoom(room, dir + "/room.png")); });
  // Nothing integrated: nothing seen, an all-black mask.
  EXPECT_EQ(out, "dumped room map " + dir + "/room.png and " + dir +
                     "/room-known.png (0.0% of texels seen, 0 updates)\n");
  Png mask = load(dir + "/room-known.png");
  EXPECT_EQ(mask.n, 1);
  EXPECT_EQ(mask.w, 1024);
  EXPECT_EQ(mask.h, 512);
  EXPECT_EQ(std::count(mask.px.begin(), mask.px.end(), 0), 1024 * 512);

  // The first 64 rows known at alpha 128, the next 64 at 127: only the first count as seen.
  std::vector<uint8_t> map = uniformMap(1024, 512, 90, 140, 200, 0);
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 1024; x++) setTexel(map, 1024, x, y, uint8_t(x), uint8_t(y), 77, y < 64 ? 128 : 127);
  uploadMap(room, map);
  room.updates = 3;
  room.fill();
  out = captured([&] { dumpRoom(room, dir + "/room"); });
  EXPECT_EQ(out, "dumped room map " + dir + "/room and " + dir +
                     "/room-known.png (12.5% of texels seen, 3 updates)\n");
  mask = load(dir + "/room-known.png");
  for (size_t i = 0; i < mask.px.size(); i++) ASSERT_EQ(mask.px[i], map[i * 4 + 3]) << i;
  Png filled = load(dir + "/room");
  ASSERT_EQ(filled.n, 3);
  std::vector<uint8_t> stored = readTargetBytes(room.filled);
  for (size_t i = 0; i < size_t(1024 * 512); i++)
    for (size_t c = 0; c < 3; c++) ASSERT_EQ(filled.px[i * 3 + c], stored[i * 4 + c]) << i;
}

TEST(RoomDump, AMapThatDoesNotReadAsBytesIsNotWritten) {
  Room& room = freshRoom();
  Target half;
  glGenTextures(1, &half.texture);
  glBindTexture(GL_TEXTURE_2D, half.texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA16F, room.width, room.height);
  glGenFramebuffers(1, &half.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, half.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, half.texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  half.width = room.width, half.height = room.height, half.internalFormat = GL_RGBA16F;
  std::swap(room.filled, half);
  std::string dir = scratch("half");
  std::string out = captured([&] { dumpRoom(room, dir + "/room.png"); });
  std::swap(room.filled, half);
  half.release();
  EXPECT_EQ(out, "cannot dump the filled room map: its format 0x881a does not read back as bytes\n");
  EXPECT_FALSE(exists(dir + "/room.png"));
  EXPECT_TRUE(exists(dir + "/room-known.png"));
}

// A surface with a target of its own, for dumpSurfaces.
std::unique_ptr<Surface> surface(const std::string& name, int eyes, int perEyeW, int h, int backdropH) {
  auto s = std::make_unique<Surface>();
  s->spec.name = name;
  s->spec.texW = perEyeW * 2;
  s->spec.texH = backdropH * 2;
  s->texWidth = perEyeW;
  s->texHeight = h;
  s->backdropW = perEyeW;
  s->backdropH = backdropH;
  s->surfaceScale = 0.5f;
  s->eyes = eyes;
  EXPECT_TRUE(s->targets[0].create(testGfx(), perEyeW * eyes, h));
  return s;
}

// Clears the rectangle (x, y, w, h) of s's first target to premultiplied bytes c.
void paint(Surface& s, int x, int y, int w, int h, std::array<int, 4> c) {
  glBindFramebuffer(GL_FRAMEBUFFER, s.targets[0].fb);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
  glClearColor(c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, c[3] / 255.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The surface dumps' parts: the surfaces, the phase line's inputs (spec seq 42, the last step at
// 2.5 s), the view program and the room of the GL fixture.
class SurfaceDump : public ::testing::Test {
 protected:
  std::vector<std::unique_ptr<Surface>> surfaces;
  float phase = -1;
  bool views = false;
  ViewSources view;
  void SetUp() override { freshRoom(); }
  void TearDown() override {
    for (auto& s : surfaces) releaseTarget(testGfx(), s->targets[0], nullptr);
    surfaces.clear();
  }
  SurfaceDumps dumps() {
    const Room& room = roomDaemon().room.map;
    view.centre = room.centre;
    view.radius = room.radius;
    return {surfaces, phase, 2500000000ull, 42, views, roomDaemon().programs.progView, room.filled.texture, view};
  }
};

TEST_F(SurfaceDump, DrawnSurfacesOnlyStraightAlphaAndNoViewWithoutGeometry) {
  phase = 0.5f;
  views = true;
  surfaces.push_back(surface("never", 1, 8, 6, 6));
  surfaces.push_back(surface("flat one", 1, 8, 6, 6));
  Surface& flat = *surfaces[1];
  SlabSlot slot;
  slot.spec.id = "pop";
  flat.slabSlots.push_back(slot);
  paint(flat, 0, 0, 8, 6, {64, 32, 0, 128});
  paint(flat, 2, 1, 3, 2, {10, 20, 30, 255});
  flat.submitIdx = 0;
  std::string dir = scratch("flat");
  std::vector<std::string> out = lines(captured([&] { dumpSurfaces(dumps(), dir); }));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "phase flat one=0.500 pop=0.500 (t=2.5000, spec seq 42)");
  EXPECT_EQ(out[1].rfind("dumped " + dir + "/flat_one.png (8x6, geometry none: ", 0), 0u) << out[1];
  EXPECT_EQ(out[1].find("nan"), std::string::npos) << out[1];
  EXPECT_FALSE(exists(dir + "/never.png"));
  EXPECT_FALSE(exists(dir + "/flat_one-view.png"));  // no valid geometry
  Png png = load(dir + "/flat_one.png");
  ASSERT_EQ(png.n, 4);
  ASSERT_EQ(png.w, 8);
  ASSERT_EQ(png.h, 6);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) {
      bool inner = x >= 2 && x < 5 && y >= 1 && y < 3;
      std::vector<uint8_t> want =
          inner ? std::vector<uint8_t>{10, 20, 30, 255} : std::vector<uint8_t>{128, 64, 0, 128};
      const uint8_t* p = &png.px[(size_t(y) * 8 + size_t(x)) * 4];
      EXPECT_EQ(std::vector<uint8_t>(p, p + 4), want) << x << "," << y;
    }
}

TEST_F(SurfaceDump, TwoEyesWithACropShowTheFirstEyeOnly) {
  // Backdrop 8 x 6 with crop 0.25..0.75: the first eye draws columns 2..5 and the second 6..9; a
  // cell at (1, 8) of 2 x 2 holds its first-eye half at columns 2..3 and the second at 4..5.
  surfaces.push_back(surface("pair", 2, 8, 12, 6));
  Surface& s = *surfaces[0];
  s.spec.cropLo = 0.25f, s.spec.cropHi = 0.75f;
  SlabSlot slot;
  slot.spec.id = "cell";
  slot.x = 1, slot.y = 8, slot.w = 2, slot.h = 2;
  s.slabSlots.push_back(slot);
  paint(s, 2, 0, 4, 6, {255, 0, 0, 255});
  paint(s, 6, 0, 4, 6, {0, 0, 255, 255});
  paint(s, 2, 8, 2, 2, {0, 255, 0, 255});
  paint(s, 4, 8, 2, 2, {255, 255, 0, 255});
  s.submitIdx = 0;
  // The slab's element (4 x 4 Steam px at (2, 2)) straight ahead of the head, 1 m away, 0.01 m per
  // Steam pixel, so the view's middle looks through the slab's cell.
  s.slabSlots[0].spec.placed = true;
  s.slabSlots[0].spec.x = 2, s.slabSlots[0].spec.y = 2, s.slabSlots[0].spec.w = 4, s.slabSlots[0].spec.h = 4;
  s.slabSlots[0].spec.dz = 0.05f;
  s.geometry.valid = true;
  s.geometry.O = {-0.04f, 1.14f, -1.0f};
  s.geometry.U = {0.01f, 0, 0};
  s.geometry.V = {0, -0.01f, 0};
  s.geometry.N = {0, 0, 1};
  view.eye = {0, 1.1f, 0};
  views = true;
  view.pattern = roomPattern(TestBackdrop::Room);
  std::string dir = scratch("pair");
  std::string out = captured([&] { dumpSurfaces(dumps(), dir); });
  EXPECT_NE(out.find("dumped " + dir + "/pair-view.png (56x54: the surface plus 48 px around"),
            std::string::npos)
      << out;
  // The view reads each cell's first-eye half, where the render pass drew it: green, not the
  // second eye's yellow.
  Png view = load(dir + "/pair-view.png");
  ASSERT_EQ(view.n, 3);
  for (int y : {25, 26})
    for (int x : {25, 26}) {
      const uint8_t* p = &view.px[(size_t(y) * size_t(view.w) + size_t(x)) * 3];
      EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{0, 255, 0})) << x << "," << y;
    }
  Png png = load(dir + "/pair.png");
  ASSERT_EQ(png.w, 8);
  ASSERT_EQ(png.h, 12);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 8; x++) {
      std::vector<uint8_t> want = {0, 0, 0, 0};
      if (y < 6 && x >= 2 && x < 6) want = {255, 0, 0, 255};
      if (y >= 8 && y < 10 && x >= 1 && x < 3) want = {0, 255, 0, 255};
      const uint8_t* p = &png.px[(size_t(y) * 8 + size_t(x)) * 4];
      EXPECT_EQ(std::vector<uint8_t>(p, p + 4), want) << x << "," << y;
    }
}

// The view of a 64 x 36 Steam surface 0.5 m wide, 1 m ahead of the room centre at eye height,
// seen from 0.3 m to the right: the texture is 32 x 32 at scale 0.5 (the atlas below row 18).
struct ViewCase {
  ViewInputs in;
  std::vector<uint8_t> tex;  // premultiplied bytes
  float mpp = 0.5f / 64;

  ViewCase() {
    in.O = {-0.25f, 1.1f + 18 * mpp, -1.0f};
    in.U = {mpp, 0, 0};
    in.V = {0, -mpp, 0};
    in.N = {0, 0, 1};
    in.eye = {0.3f, 1.1f, 0};
    in.centre = {0, 1.1f, 0};
    in.radius = 2.2f;
    in.pattern = 0;
    in.texW = 32, in.texH = 32;
    in.scale = 0.5f;
    in.steamW = 64, in.steamH = 36;
    in.coverDz = 0.001f;
    in.margin = viewMargin(64, 36);
    float rect[4] = {-in.margin, -in.margin, 64 + in.margin, 36 + in.margin};
    std::copy(rect, rect + 4, in.rect);
    in.width = int(std::lround((64 + 2 * in.margin) * 0.5f));
    in.height = int(std::lround((36 + 2 * in.margin) * 0.5f));
    in.plane = viewPlane(in.O, in.U, in.V, in.N, in.steamW, in.steamH, in.eye);
    tex.assign(32 * 32 * 4, 0);
  }
  void fillTex(int x0, int y0, int w, int h, std::array<uint8_t, 4> c) {
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++)
        std::copy(c.begin(), c.end(), &tex[(size_t(y) * size_t(in.texW) + size_t(x)) * 4]);
  }
  v3 ray(float px, float py) const {
    float sx = in.rect[0] + (in.rect[2] - in.rect[0]) * (px + 0.5f) / float(in.width);
    float sy = in.rect[1] + (in.rect[3] - in.rect[1]) * (py + 0.5f) / float(in.height);
    return normalize(in.plane.O + sx * in.plane.U + sy * in.plane.V - in.eye);
  }
  // Where a ray meets the plane dz in front of the surface, Steam pixels.
  void hit(v3 dir, float dz, float& x, float& y) const {
    v3 q = in.O + dz * in.N;
    float t = dot(q - in.eye, in.N) / dot(dir, in.N);
    v3 d = in.eye + t * dir - q;
    x = dot(d, in.U) / dot(in.U, in.U);
    y = dot(d, in.V) / dot(in.V, in.V);
  }
  // The test room's colour that the ray sees, as the view stores it: the box room's wall where the
  // ray from the eye leaves it.
  std::array<int, 3> room(v3 dir) const {
    v3 c = testRoomColour(boxExit(in.eye - in.centre, dir), in.pattern);
    return {int(std::lround(linearToSrgb(c.x) * 255)), int(std::lround(linearToSrgb(c.y) * 255)),
            int(std::lround(linearToSrgb(c.z) * 255))};
  }
  // Where the ray from `from` (relative to the room centre) along unit d leaves the box room from
  // (-2.6, -1.1, -2.3) to (2.4, 1.5, 2.8), relative to the centre.
  static v3 boxExit(v3 from, v3 d) {
    const float lo[3] = {-2.6f, -1.1f, -2.3f}, hi[3] = {2.4f, 1.5f, 2.8f};
    const float f[3] = {from.x, from.y, from.z}, dd[3] = {d.x, d.y, d.z};
    float t = 1e9f;
    for (int i = 0; i < 3; i++)
      if (std::fabs(dd[i]) > 1e-6f) t = std::min(t, ((dd[i] > 0 ? hi[i] : lo[i]) - f[i]) / dd[i]);
    return from + std::max(t, 0.f) * d;
  }
  std::vector<uint8_t> render() {
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(
        renderView(roomDaemon().programs.progView, roomDaemon().room.map.filled.texture, tex, in, rgb));
    EXPECT_EQ(rgb.size(), size_t(in.width) * size_t(in.height) * 3);
    return rgb;
  }
  std::array<int, 3> at(const std::vector<uint8_t>& rgb, int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * size_t(in.width) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

bool near(std::array<int, 3> a, std::array<int, 3> b, int tol = 1) {
  for (int i = 0; i < 3; i++)
    if (std::abs(a[i] - b[i]) > tol) return false;
  return true;
}
std::string text(std::array<int, 3> c) {
  return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

TEST(View, BackgroundIsTheTestRoomAlongEachRay) {
  freshRoom();
  ViewCase vc;
  EXPECT_EQ(vc.in.width, 80);
  EXPECT_EQ(vc.in.height, 66);
  std::vector<uint8_t> rgb = vc.render();
  int checked = 0;
  for (int y = 0; y < vc.in.height; y += 2)
    for (int x = 0; x < vc.in.width; x += 2) {
      std::array<int, 3> want = vc.room(vc.ray(float(x), float(y)));
      // Only where the room changes little within a quarter pixel: its edges may fall either way.
      if (!near(want, vc.room(vc.ray(x - 0.25f, y - 0.25f)), 2) ||
          !near(want, vc.room(vc.ray(x + 0.25f, y + 0.25f)), 2))
        continue;
      EXPECT_TRUE(near(vc.at(rgb, x, y), want, 3))
          << x << "," << y << ": " << text(vc.at(rgb, x, y)) << " vs " << text(want);
      checked++;
    }
  EXPECT_GT(checked, 600);  // of 1320
}

TEST(View, RoomMapDimmedAndCoverAndSlabFromTheirTexels) {
  Room& room = freshRoom();
  uploadMap(room, uniformMap(1024, 512, 200, 160, 120, 255));
  room.fill();
  ViewCase vc;
  vc.in.pattern = -1;
  vc.in.roomDim = 0.5f;
  // An opaque cover over the Steam pixels 16..47 x 8..27 (texels 8..23 x 4..13), a slab whose cell
  // (0, 20, 8, 4) is opaque green, shown at (20, 10, 16, 8) and 0.02 m in front.
  vc.fillTex(8, 4, 16, 10, {200, 100, 50, 255});
  vc.fillTex(0, 20, 8, 4, {0, 255, 0, 255});
  ViewSlab slab = {{20, 10, 16, 8},  {0, 20, 8, 4}, 0.02f,
                   {20, 10, 36, 18}, {0, 0, 0, 0},  {0.78f, 0.8f, 0.84f, 1}};
  vc.in.slabs = {slab};
  std::vector<uint8_t> rgb = vc.render();
  auto enc = [](float linear) { return int(std::lround(linearToSrgb(linear) * 255)); };
  std::array<int, 3> dimmed = {enc(0.5f * srgbToLinear(200 / 255.f)), enc(0.5f * srgbToLinear(160 / 255.f)),
                               enc(0.5f * srgbToLinear(120 / 255.f))};
  int cover = 0, green = 0, back = 0;
  for (int y = 0; y < vc.in.height; y++)
    for (int x = 0; x < vc.in.width; x++) {
      v3 d = vc.ray(float(x), float(y));
      float cx, cy, sx, sy;
      vc.hit(d, vc.in.coverDz, cx, cy);
      vc.hit(d, 0.02f - 0.0008f, sx, sy);
      std::array<int, 3> got = vc.at(rgb, x, y);
      // Well inside each region (a texel from its edges), so bilinear reads are not mixed.
      if (sx > 22 && sx < 34 && sy > 12 && sy < 16) {
        EXPECT_EQ(got, (std::array<int, 3>{0, 255, 0})) << x << "," << y;
        green++;
      } else if (sx > 18 && sx < 38 && sy > 8 && sy < 20) {
        continue;  // the slab's edge
      } else if (cx > 18 && cx < 46 && cy > 10 && cy < 26) {
        EXPECT_TRUE(near(got, {200, 100, 50})) << x << "," << y << ": " << text(got);
        cover++;
      } else if (cx < 14 || cx > 50 || cy < 6 || cy > 30) {
        EXPECT_TRUE(near(got, dimmed)) << x << "," << y << ": " << text(got) << " vs " << text(dimmed);
        back++;
      }
    }
  EXPECT_GT(green, 10);
  EXPECT_GT(cover, 50);
  EXPECT_GT(back, 500);
}

TEST(View, HeroAndHeroArtDifferExactlyInsideThePoppedRectangles) {
  freshRoom();
  ViewCase vc;
  // The slab shows at (8, 6, 16, 8); its element's hole lies elsewhere, at (36, 12)..(56, 26).
  ViewSlab slab = {{8, 6, 16, 8},    {0, 20, 8, 4}, 0.02f,
                   {36, 12, 56, 26}, {0, 0, 4, 0},  {0.78f, 0.8f, 0.84f, 1}};
  vc.in.slabs = {slab};
  vc.in.content = 1;
  std::vector<uint8_t> hero = vc.render();
  vc.in.content = 2;
  std::vector<uint8_t> art = vc.render();
  // Expected: the page plane's hit inside the surface and the hole, and not behind the slab's
  // element (drawn in front for both).
  auto popped = [&](float px, float py) {
    v3 d = vc.ray(px, py);
    float mx, my, ex, ey;
    vc.hit(d, vc.in.coverDz + 0.0004f, mx, my);
    vc.hit(d, 0.02f, ex, ey);
    bool inHole = mx >= 36 && mx < 56 && my >= 12 && my < 26;
    bool inElement = ex >= 8 && ex < 24 && ey >= 6 && ey < 14;
    return inHole && !inElement;
  };
  int differ = 0;
  for (int y = 0; y < vc.in.height; y++)
    for (int x = 0; x < vc.in.width; x++) {
      bool want = popped(float(x), float(y));
      if (want != popped(x - 0.3f, y - 0.3f) || want != popped(x + 0.3f, y + 0.3f)) continue;  // an edge
      bool differs = vc.at(hero, x, y) != vc.at(art, x, y);
      EXPECT_EQ(differs, want) << x << "," << y;
      differ += differs;
    }
  EXPECT_GT(differ, 20);
}

TEST(View, ATargetTooLargeIsReportedAndLeavesNoError) {
  freshRoom();
  ViewCase vc;
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  vc.in.width = most + 1;
  std::vector<uint8_t> rgb;
  std::string out =
      captured([&] { EXPECT_FALSE(renderView(roomDaemon().programs.progView, 0, vc.tex, vc.in, rgb)); });
  EXPECT_EQ(out, "view target " + std::to_string(most + 1) + "x66 failed\n");
  EXPECT_TRUE(rgb.empty());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A 1 m x 0.6 m surface (200 x 120 Steam px, scale 1) 1.43 m straight ahead of the room centre at
// eye height, seen from `eye`, its texture clear: the view shows the room itself.
ViewCase wideView(v3 eye) {
  ViewCase vc;
  const float mpp = 0.005f;
  vc.in.O = {-0.5f, 1.1f + 60 * mpp, -1.43f};
  vc.in.U = {mpp, 0, 0};
  vc.in.V = {0, -mpp, 0};
  vc.in.eye = eye;
  vc.in.texW = 200, vc.in.texH = 120;
  vc.in.scale = 1;
  vc.in.steamW = 200, vc.in.steamH = 120;
  vc.in.coverDz = 0;
  vc.in.margin = viewMargin(200, 120);
  float rect[4] = {-vc.in.margin, -vc.in.margin, 200 + vc.in.margin, 120 + vc.in.margin};
  std::copy(rect, rect + 4, vc.in.rect);
  vc.in.width = int(200 + 2 * vc.in.margin);
  vc.in.height = int(120 + 2 * vc.in.margin);
  vc.in.plane = viewPlane(vc.in.O, vc.in.U, vc.in.V, vc.in.N, 200, 120, eye);
  vc.tex.assign(200 * 120 * 4, 0);
  return vc;
}

// 30 degrees off the surface's normal, to the right, as `--test-head 0.83,0,0` puts the eye.
const v3 kOffAxisEye = {0.83f, 1.1f, 0};

// Least-squares line y = a x + b through the points; the largest distance of a point from it, in y.
float largestOffLine(const std::vector<std::pair<float, float>>& pts) {
  double n = double(pts.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (auto [x, y] : pts) sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y;
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), icpt = (sy - slope * sx) / n;
  double worst = 0;
  for (auto [x, y] : pts) worst = std::max(worst, std::fabs(y - (slope * x + icpt)));
  return float(worst);
}

// An LED strip runs straight up the front wall, 2.5 cm wide, 1.6 m left of the room centre. Seen
// through flat, clear glass from 30 degrees off-axis it must stay a straight line, on the columns
// the wall's geometry gives each pixel's ray. Meeting a room sphere around the centre instead (the
// room map's model, wrong for the box room seen from off its centre) bows it by pixels.
TEST(View, AStraightRoomEdgeStaysStraightSeenFromOffAxis) {
  freshRoom();
  ViewCase vc = wideView(kOffAxisEye);
  std::vector<uint8_t> rgb = vc.render();
  const v3 ledLinear = testRoomColour(v3{-1.6075f, 0.5f, -2.3f}, 0);
  const std::array<int, 3> led = {int(std::lround(linearToSrgb(ledLinear.x) * 255)),
                                  int(std::lround(linearToSrgb(ledLinear.y) * 255)),
                                  int(std::lround(linearToSrgb(ledLinear.z) * 255))};
  auto onStrip = [](v3 p) {
    return std::fabs(p.z + 2.3f) < 1e-3f && p.x > -1.62f && p.x < -1.595f && p.y > -0.25f && p.y < 1.35f;
  };
  const v3 from = vc.in.eye - vc.in.centre;
  // Per row, as (row, column): the columns whose ray meets the strip in the box, the columns drawn as
  // the strip near them, and the columns it would meet on the sphere model.
  std::vector<std::pair<float, float>> drawn, box, sphere;
  for (int y = 0; y < vc.in.height; y += 2) {
    double dSum = 0, bSum = 0, sSum = 0;
    int dN = 0, bN = 0, sN = 0;
    for (int x = 0; x < vc.in.width; x++) {
      v3 d = vc.ray(float(x), float(y));
      if (onStrip(ViewCase::boxExit(from, d))) bSum += x, bN++;
      float b = dot(from, d);
      float t = -b + std::sqrt(std::max(b * b - (dot(from, from) - vc.in.radius * vc.in.radius), 0.f));
      if (onStrip(ViewCase::boxExit({0, 0, 0}, normalize(from + t * d)))) sSum += x, sN++;
    }
    if (sN > 0) sphere.push_back({float(y), float(sSum / sN)});
    if (bN == 0) continue;
    // The strip's own columns: the other strips, farther right, are lit alike.
    const int expect = int(std::lround(bSum / bN));
    for (int x = std::max(0, expect - 8); x <= std::min(vc.in.width - 1, expect + 8); x++)
      if (near(vc.at(rgb, x, y), led, 3)) dSum += x, dN++;
    ASSERT_GT(dN, 0) << "row " << y;
    drawn.push_back({float(y), float(dSum / dN)});
    box.push_back({float(y), float(bSum / bN)});
    EXPECT_NEAR(drawn.back().second, box.back().second, 0.75) << "row " << y;
  }
  ASSERT_GT(drawn.size(), size_t(40)) << "the strip crosses the view";
  EXPECT_LT(largestOffLine(drawn), 0.75f);
  // The fixture tells the two models apart: on the sphere the strip bows well past the tolerance.
  ASSERT_GT(sphere.size(), size_t(40));
  EXPECT_GT(largestOffLine(sphere), 1.25f);
}

// The picture is a pinhole camera's from the eye: head-on the surface fills its own rectangle; from
// 30 degrees off-axis it is foreshortened, its nearer edge taller than the farther by the ratio of
// their depths along the line of sight to the surface's centre, as a wearer would see it.
TEST(View, FromOffAxisTheNearerEdgeLooksTallerByTheRatioOfDepths) {
  freshRoom();
  int headOnWidth = 0;
  for (v3 eye : {v3{0, 1.1f, 0}, kOffAxisEye}) {
    ViewCase vc = wideView(eye);
    vc.fillTex(0, 0, 200, 120, {200, 100, 50, 255});
    std::vector<uint8_t> rgb = vc.render();
    auto coverRows = [&](int x) {
      int n = 0;
      for (int y = 0; y < vc.in.height; y++) n += near(vc.at(rgb, x, y), {200, 100, 50}, 3);
      return n;
    };
    int first = -1, last = -1;
    for (int x = 0; x < vc.in.width; x++)
      if (coverRows(x) > 0) {
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0);
    const float leftH = float(coverRows(first + 2)), rightH = float(coverRows(last - 2));
    const v3 centre = vc.in.O + 100.f * vc.in.U + 60.f * vc.in.V;
    const v3 sight = normalize(centre - eye);
    const float leftDepth = dot(vc.in.O + 60.f * vc.in.V - eye, sight);
    const float rightDepth = dot(vc.in.O + 200.f * vc.in.U + 60.f * vc.in.V - eye, sight);
    EXPECT_NEAR(rightH / leftH, leftDepth / rightDepth, 0.03) << "eye x " << eye.x;
    if (eye.x == 0) {
      // The surface's own rectangle, margin around it.
      EXPECT_EQ(first, 48);
      EXPECT_EQ(last, 247);
      EXPECT_NEAR(leftH, 120, 1);
      headOnWidth = last - first + 1;
    } else {
      EXPECT_GT(rightH / leftH, 1.3f) << "the nearer, right edge is the taller";
      EXPECT_LT(last - first + 1, headOnWidth) << "foreshortened";
    }
  }
}

}  // namespace

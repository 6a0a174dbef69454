// The camera's footprint on the room map, on the CPU: every texel the room update pass can paint
// (its own mapping, evaluated per texel by referenceFeedHit) lies inside the rectangles, for head
// poses ahead, across the seam at u = 0 / 1, near and over the poles, rolled, and off-centre, with
// the default calibration and a mirrored wide one; the rectangles stay small where the camera sees
// little of the map; and the per-level rectangles of the fill carry every texel a coarser level
// reads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "room/footprint.h"
#include "room_reference.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

constexpr int W = 1024;
constexpr int H = 512;
constexpr float kPi = 3.14159265f;

bool inside(const std::vector<MapRect>& rects, int x, int y) {
  for (const MapRect& r : rects)
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
  return false;
}

long area(const std::vector<MapRect>& rects) {
  long a = 0;
  for (const MapRect& r : rects) a += long(r.w) * r.h;
  return a;
}

struct PoseCase {
  const char* name;
  float yaw, pitch, roll;
  v3 offset;          // of the camera from the map centre
  int rects;          // how many rectangles the footprint takes
  float maxShare;     // of the map they may cover at most
};

const PoseCase kPoses[] = {
    {"ahead", 0, 0, 0, {0.032f, 0, 0}, 1, 0.12f},
    {"the bench's slight turn", 0.24f, 0.1f, 0, {0.032f, 0, 0}, 1, 0.12f},
    {"behind, across the seam", kPi, 0, 0, {0, 0, 0}, 2, 0.12f},
    {"just left of the seam", kPi - 0.5f, 0.2f, 0, {0, 0, 0}, 2, 0.12f},
    {"just right of the seam", -kPi + 0.6f, -0.2f, 0, {0, 0, 0}, 2, 0.12f},
    {"rolled", 0.7f, 0.3f, 0.8f, {0.05f, -0.1f, 0.2f}, 1, 0.2f},
    {"looking up near the pole", 0.3f, 1.1f, 0, {0, 0, 0}, 1, 0.4f},
    {"looking straight up", 1.0f, kPi / 2, 0.4f, {0, 0, 0}, 1, 0.45f},
    {"looking straight down", -2.0f, -kPi / 2, 0, {0, 0, 0}, 1, 0.45f},
    {"looking down, off-centre", 2.5f, -1.2f, 0.3f, {0.6f, 0.3f, -0.5f}, 1, 0.6f},
    {"off-centre toward the seam", 3.0f, 0.1f, 0, {0.4f, 0, 1.0f}, 2, 0.25f},
};

// The default calibration, and a mirrored, wide and off-centre one that the calibration file may
// give (|su| and |sv| near their lower limits, the principal point shifted).
FeedCalib calibration(bool unusual) {
  FeedCalib k;
  if (unusual) {
    k.su = -0.3f;
    k.ou = 0.62f;
    k.sv = 0.35f;
    k.ov = 0.4f;
  }
  return k;
}

TEST(RoomFootprint, HoldsEveryTexelThePassPaints) {
  for (bool unusual : {false, true})
    for (const PoseCase& c : kPoses) {
      SCOPED_TRACE(std::string(c.name) + (unusual ? ", unusual calibration" : ""));
      FeedCamera cam;
      cam.centre = {0, 1.6f, 0};
      cam.pose = aimedPose(c.yaw, c.pitch, c.roll, cam.centre + c.offset);
      FeedCalib calib = calibration(unusual);
      cam.su = calib.su;
      cam.ou = calib.ou;
      cam.sv = calib.sv;
      cam.ov = calib.ov;
      std::vector<MapRect> rects = feedFootprint(cam.pose, calib, cam.centre, cam.radius, W, H);
      int painted = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          if (referenceFeedHit(x, y, W, H, cam).w <= 0) continue;
          ++painted;
          ASSERT_TRUE(inside(rects, x, y)) << "texel " << x << "," << y << " outside";
        }
      EXPECT_GT(painted, 0);
      for (const MapRect& r : rects)
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= W && r.y + r.h <= H);
      if (unusual) continue;  // a wide camera sees much of the map
      EXPECT_EQ(rects.size(), size_t(c.rects));
      EXPECT_LE(area(rects), long(c.maxShare * W * H));
    }
}

TEST(RoomFootprint, WholeMapWhenTheCameraIsNotWellInsideTheSphere) {
  FeedCalib calib;
  v3 centre{0, 1.6f, 0};
  const std::vector<MapRect> whole = {{0, 0, W, H}};
  EXPECT_EQ(feedFootprint(aimedPose(0, 0, 0, centre + v3{0, 0, 2.1f}), calib, centre, 2.2f, W, H), whole);
  EXPECT_EQ(feedFootprint(aimedPose(0, 0, 0, centre + v3{5, 0, 0}), calib, centre, 2.2f, W, H), whole);
  EXPECT_EQ(feedFootprint(aimedPose(0, 0, 0, centre), calib, centre, 0, W, H), whole);
  Pose broken = aimedPose(0, 0, 0, centre);
  broken.t.x = std::nanf("");
  EXPECT_EQ(feedFootprint(broken, calib, centre, 2.2f, W, H), whole);
}

// A 2 x 2 box filter of the finer level and a bilinear tap of the coarser one at a finer texel's
// centre read only texels the coarser rectangles hold, down to 1 x 1 and for odd sizes.
TEST(RoomFootprint, CoarserRectsHoldWhatTheNextLevelReads) {
  struct Level {
    int w, h, cw, ch;
    MapRect r;
  };
  const Level kLevels[] = {
      {1024, 512, 512, 256, {1000, 3, 24, 100}}, {1024, 512, 512, 256, {0, 0, 1, 1}},
      {512, 256, 256, 128, {17, 255, 30, 1}},    {5, 5, 2, 2, {4, 4, 1, 1}},
      {4, 2, 2, 1, {3, 1, 1, 1}},                {2, 1, 1, 1, {1, 0, 1, 1}},
  };
  for (const Level& l : kLevels) {
    std::vector<MapRect> coarse = coarserRects({l.r}, l.w, l.h, l.cw, l.ch);
    for (int y = l.r.y; y < l.r.y + l.r.h; ++y)
      for (int x = l.r.x; x < l.r.x + l.r.w; ++x) {
        // The coarser texel the box filter writes from (x, y), clamped as the push pass clamps.
        EXPECT_TRUE(inside(coarse, std::min(x / 2, l.cw - 1), std::min(y / 2, l.ch - 1)))
            << l.w << "x" << l.h << " texel " << x << "," << y;
        // The coarser texels a bilinear tap at (x, y)'s centre reads.
        float cx = (x + 0.5f) * l.cw / l.w - 0.5f, cy = (y + 0.5f) * l.ch / l.h - 0.5f;
        for (int ty : {int(std::floor(cy)), int(std::floor(cy)) + 1})
          for (int tx : {int(std::floor(cx)), int(std::floor(cx)) + 1})
            EXPECT_TRUE(inside(coarse, std::clamp(tx, 0, l.cw - 1), std::clamp(ty, 0, l.ch - 1)))
                << l.w << "x" << l.h << " texel " << x << "," << y << " taps " << tx << "," << ty;
      }
  }
}

TEST(RoomFootprint, FullRowsMergeOverlappingRows) {
  EXPECT_EQ(fullRows({{1000, 10, 24, 20}, {0, 10, 30, 20}}, W), (std::vector<MapRect>{{0, 10, W, 20}}));
  EXPECT_EQ(fullRows({{5, 10, 4, 5}, {50, 12, 4, 10}}, W), (std::vector<MapRect>{{0, 10, W, 12}}));
  EXPECT_EQ(fullRows({{5, 10, 4, 5}, {50, 40, 4, 2}}, W),
            (std::vector<MapRect>{{0, 10, W, 5}, {0, 40, W, 2}}));
}

}  // namespace

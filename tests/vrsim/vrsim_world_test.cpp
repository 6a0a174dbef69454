// The world model: the yaw/pitch/roll convention, animated paths and the scene file's leniency.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_head.h"
#include "scene.h"
#include "world.h"

using namespace tzo;

namespace {

using namespace vrsim;

v3 forward(const Pose& p) { return {-p.m[2], -p.m[5], -p.m[8]}; }

void expectNear(v3 a, v3 b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(VrsimWorld, YawPitchRollConvention) {
  struct Case {
    v3 ypr, forward, up;
  } cases[] = {
      {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{90, 0, 0}, {-1, 0, 0}, {0, 1, 0}},   // yaw turns left
      {{0, 90, 0}, {0, 1, 0}, {0, 0, 1}},    // pitch looks up
      {{0, 0, 90}, {0, 0, -1}, {-1, 0, 0}},  // roll tilts the head to the left
      {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},   // pitch first, then yaw: the top of the head points +x
  };
  for (const Case& c : cases) {
    Pose p = poseFrom(quatFromYpr(c.ypr), {0, 0, 0});
    expectNear(forward(p), c.forward);
    expectNear(p.apply({0, 1, 0}), c.up);
  }
}

TEST(VrsimWorld, PathsInterpolateClampAndLoop) {
  Motion m;
  m.path = {{0, {0, 0, 0}, {0, 0, 0}}, {2, {2, 0, 0}, {10, 0, 0}}, {4, {2, 2, 0}, {10, 0, 0}}};
  m.startS = 10;
  expectNear(poseAt(m, 11).t, {1, 0, 0});
  float half = 5 * 3.14159265f / 180;  // halfway through a 10 degree turn to the left
  expectNear(forward(poseAt(m, 11)), {-std::sin(half), 0, -std::cos(half)}, 1e-4f);
  expectNear(poseAt(m, 13).t, {2, 1, 0});
  expectNear(poseAt(m, 15).t, {1, 0, 0});  // 5 s into a 4 s loop
  expectNear(poseAt(m, 5).t, {0, 0, 0});   // before the start
  m.loop = false;
  expectNear(poseAt(m, 15).t, {2, 2, 0});
  v3 lin, ang;
  velocityAt(m, 11, lin, ang);
  expectNear(lin, {1, 0, 0}, 1e-3f);
  EXPECT_NEAR(ang.y, half, 1e-3f);  // 10 degrees in 2 s about +y
  velocityAt(m, 10, lin, ang);              // one-sided at the start of a path that stops
  expectNear(lin, {1, 0, 0}, 1e-3f);
}

// The camera stamps each frame with its exposure time: the head it films is the one in force then,
// and an exposure before a jump of the head was of the pose the jump left.
TEST(VrsimWorld, TheCameraFilmsEachExposureWithTheHeadOfItsMoment) {
  constexpr uint64_t kMs = 1000000ull, kStart = 1000 * kMs;
  Motion a, b, c, walk;
  a.position = {0, 1.6f, 0};
  b.position = {0.5f, 1.6f, 0};
  b.ypr = {90, 0, 0};
  c.position = {-1, 1.2f, 0};
  walk.path = {{0, {0, 1.6f, 0}, {0, 0, 0}}, {2, {2, 1.6f, 0}, {0, 0, 0}}};
  walk.loop = false;
  HeadTrack track;
  followHead(track, a, kStart + 100 * kMs);
  followHead(track, b, kStart + 500 * kMs);  // the jump
  followHead(track, b, kStart + 520 * kMs);  // published again, unchanged
  struct {
    const char* what;
    uint64_t exposureMs;  // after the runtime's start
    v3 position;
  } cases[] = {
      {"just before the jump, filmed after it", 499, a.position},
      {"at the jump", 500, b.position},
      {"between two publications of the same head", 510, b.position},
      {"long after", 5000, b.position},
  };
  for (const auto& k : cases)
    expectNear(headAtExposure(track, kStart, kStart + k.exposureMs * kMs).t, k.position);
  EXPECT_NEAR(forward(headAtExposure(track, kStart, kStart + 600 * kMs)).x, -1, 1e-5f) << "b's yaw";

  // A second jump: what came before it is the first jump's head, not the one before that.
  followHead(track, c, kStart + 900 * kMs);
  expectNear(headAtExposure(track, kStart, kStart + 899 * kMs).t, b.position);
  expectNear(headAtExposure(track, kStart, kStart + 900 * kMs).t, c.position);

  // A path published over and over stays one motion: every exposure is the path at its own time.
  followHead(track, walk, kStart + 1000 * kMs);
  followHead(track, walk, kStart + 1500 * kMs);
  expectNear(headAtExposure(track, kStart, kStart + 1200 * kMs).t, {1.2f, 1.6f, 0}, 1e-4f);
  expectNear(headAtExposure(track, kStart, kStart + 999 * kMs).t, c.position);
}

TEST(VrsimWorld, SceneReadingIsLenient) {
  World w;
  std::string error;
  ASSERT_TRUE(readScene(R"({"display": {"hz": 5000}, "dashboard": "yes", "eyes": {"ipd": 0.07},
                            "head": {"position": [1, 2], "path": [{"t": -1}, {"position": [0, 0, 0]}]},
                            "controllers": {"left": {"thumbstick": {"x": 3, "axis": [0, 0, 0]}}},
                            "steam": {"a": {"size": [0, 99999], "width": -1}, "": {}}})",
                        w, error))
      << error;
  World d = defaultWorld();
  EXPECT_EQ(w.displayHz, 1000);       // clamped
  EXPECT_FALSE(w.dashboard);          // wrong kind: default
  EXPECT_NEAR(w.eyeLeft.x, -0.035f, 1e-6f);
  expectNear(w.head.position, d.head.position);  // not three numbers
  EXPECT_TRUE(w.head.path.empty());   // keys without a valid time are dropped
  EXPECT_EQ(w.left.stick.x, 1);
  expectNear(w.left.stick.axis, d.left.stick.axis);  // a zero axis is ignored
  ASSERT_EQ(w.steam.size(), 1u);      // the empty key is dropped, and "steam" replaces the defaults
  EXPECT_EQ(w.steam[0].w, 1);
  EXPECT_EQ(w.steam[0].h, 16384);
  EXPECT_NEAR(w.steam[0].width, 0.01f, 1e-6f);

  World untouched = defaultWorld();
  EXPECT_FALSE(readScene("[]", untouched, error));
  EXPECT_FALSE(readScene("{} x", untouched, error));
  EXPECT_EQ(error.rfind("trailing data", 0), 0u) << error;
  EXPECT_EQ(untouched.steam.size(), 1u);
}

TEST(VrsimWorld, TheSceneCameraIsReadLenientlyWithTheFeedDefaults) {
  World d = defaultWorld();
  EXPECT_TRUE(d.camera.present);
  EXPECT_EQ(d.camera.path, "/dev/video99");
  EXPECT_EQ(d.camera.width, 1280u);
  EXPECT_EQ(d.camera.height, 960u);
  EXPECT_EQ(d.camera.latencyMs, 14);
  EXPECT_TRUE(d.camera.rightEye);
  World w;
  std::string error;
  ASSERT_TRUE(
      readScene(R"({"camera": {"present": false, "path": "/dev/video3", "size": [99999, 2], "stride": 10,
                            "hz": 1000, "latency": -4, "eye": "left", "calibration": [0, 0.5, -1, 0.5]}})",
                w, error))
      << error;
  EXPECT_FALSE(w.camera.present);
  EXPECT_EQ(w.camera.path, "/dev/video3");
  EXPECT_EQ(w.camera.width, kMaxCameraSide);  // clamped
  EXPECT_EQ(w.camera.height, 8u);
  EXPECT_EQ(w.camera.stride, kMaxCameraSide * 3) << "a line holds at least its pixels";
  EXPECT_EQ(w.camera.hz, 120);
  EXPECT_EQ(w.camera.latencyMs, 0);
  EXPECT_FALSE(w.camera.rightEye);
  EXPECT_EQ(w.camera.su, d.camera.su) << "a zero scale would film nothing: the calibration is ignored";
  ASSERT_TRUE(
      readScene(R"({"camera": {"size": "big", "eye": 1, "calibration": [0.6, 0.5, -0.9, 0.4]}})", w, error));
  EXPECT_EQ(w.camera.width, 1280u);
  EXPECT_TRUE(w.camera.rightEye);
  EXPECT_FLOAT_EQ(w.camera.sv, -0.9f);
}

}  // namespace

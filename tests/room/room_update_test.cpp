// The room integration's rules that need no GPU: the head pose at a frame's exposure time, the
// settle rule after dashboard changes, the feed luminance EMA, the feed mip, the feed eye's
// transform, and the frames that integrateFeedFrame skips before it reaches the GPU.
#include <gtest/gtest.h>

#include <cmath>

#include "process/eye_offset.h"
#include "process/loop_steps.h"
#include "room/pose_history.h"
#include "state/vitrd.h"
#include "steps/update_room.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

constexpr uint64_t kMs = 1000000ull;
constexpr float kPi = 3.14159265f;

// A head at x metres, turned by yaw radians about +y.
Pose headAt(float x, float yaw) {
  return poseFrom({std::cos(yaw / 2), 0, std::sin(yaw / 2), 0}, {x, 1.6f, 0});
}

float yawOf(const Pose& p) { return std::atan2(p.m[2], p.m[0]); }

struct PoseCase {
  const char* name;
  std::vector<uint64_t> times;  // ms, entries at x = index, yaw = index x 0.1 rad
  uint64_t at;                  // ms
  PoseAt result;
  float x;  // expected position x when found
};

class PoseAtExposure : public ::testing::TestWithParam<PoseCase> {};

TEST_P(PoseAtExposure, FindsClampsInterpolatesOrRefuses) {
  const PoseCase& c = GetParam();
  PoseHistory h;
  for (size_t i = 0; i < c.times.size(); ++i) h.emplace_back(c.times[i] * kMs, headAt(float(i), 0.1f * i));
  Pose out = headAt(-9, 0);
  ASSERT_EQ(poseAt(h, c.at * kMs, out), c.result);
  if (c.result != PoseAt::found) {
    EXPECT_EQ(out.t.x, -9);  // left alone
    return;
  }
  EXPECT_NEAR(out.t.x, c.x, 1e-5f);
  EXPECT_NEAR(yawOf(out), 0.1f * c.x, 1e-4f);  // the rotation is interpolated with the position
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PoseAtExposure,
    ::testing::Values(PoseCase{"Empty", {}, 1000, PoseAt::empty, 0},
                      PoseCase{"OneEntryEarlier", {1000}, 950, PoseAt::found, 0},
                      PoseCase{"OneEntryLater", {1000}, 1060, PoseAt::found, 0},
                      PoseCase{"BeforeTheOldest", {1000, 1010, 1020}, 940, PoseAt::found, 0},
                      PoseCase{"AfterTheNewest", {1000, 1010, 1020}, 1100, PoseAt::found, 2},
                      PoseCase{"BetweenTwo", {1000, 1010, 1040}, 1025, PoseAt::found, 1.5f},
                      PoseCase{"OnAnEntry", {1000, 1010, 1040}, 1010, PoseAt::found, 1},
                      PoseCase{"EqualTimes", {1000, 1000}, 1000, PoseAt::found, 0},
                      PoseCase{"EqualTimesInside", {1000, 1020, 1020, 1040}, 1020, PoseAt::found, 2},
                      // Tracking lost or the loop stalled: no pose is known near the exposure.
                      PoseCase{"StaleAfterTheNewest", {1000, 1010}, 1111, PoseAt::stale, 0},
                      PoseCase{"StaleBeforeTheOldest", {1000, 1010}, 899, PoseAt::stale, 0},
                      PoseCase{"StaleOneEntry", {1000}, 1200, PoseAt::stale, 0},
                      // The loop stalled between two entries: the middle of the gap is unknown, its
                      // ends are interpolated.
                      PoseCase{"StaleInAGap", {1000, 1010, 1300}, 1160, PoseAt::stale, 0},
                      PoseCase{"NearTheStartOfAGap", {1000, 1010, 1300}, 1100, PoseAt::found, 1.3103448f},
                      PoseCase{"NearTheEndOfAGap", {1000, 1010, 1300}, 1200, PoseAt::found, 1.6551724f},
                      PoseCase{"AtTheStalenessBound", {1000, 1010}, 1110, PoseAt::found, 1}),
    [](const ::testing::TestParamInfo<PoseCase>& i) { return std::string(i.param.name); });

TEST(PoseHistory, KeepsOneAndAHalfSecondsButAlwaysTwoEntries) {
  PoseHistory h;
  for (uint64_t t = 0; t <= 3000; t += 10) recordPose(h, t * kMs, headAt(float(t), 0));
  EXPECT_EQ(h.front().first, 1500 * kMs);
  EXPECT_EQ(h.back().first, 3000 * kMs);
  // After a gap (tracking lost for seconds) the last two stay, however old.
  recordPose(h, 9000 * kMs, headAt(0, 0));
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h.front().first, 3000 * kMs);
}

struct SettleCase {
  const char* name;
  SettleInputs in;  // times in ms, scaled below
  bool settled;
};

class SettleRule : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleRule, IntegratesOnlyOnceTheViewHasSettled) {
  SettleInputs in = GetParam().in;
  in.now *= kMs;
  in.captureNs *= kMs;
  in.dashboardChangeNs *= kMs;
  in.masksTimeNs *= kMs;
  EXPECT_EQ(frameSettled(in), GetParam().settled);
}

// The dashboard showed at 10 000 ms: frames count from 10 400 ms on.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettleRule,
    ::testing::Values(
        SettleCase{"ThreeTenthsAfterShowing", {10310, 10300, 10000, true, false, true, 10300}, false},
        SettleCase{"SettledWithMasksAfterIt", {10510, 10500, 10000, true, false, true, 10450}, true},
        SettleCase{"SettledAtExactlyTheBound", {10400, 10400, 10000, true, false, true, 10400}, true},
        SettleCase{"CapturedBeforeTheBound", {10600, 10399, 10000, true, false, true, 10500}, false},
        SettleCase{"MasksIncomplete", {10600, 10550, 10000, true, false, false, 10500}, false},
        SettleCase{"MasksOlderThanTheBound", {10600, 10550, 10000, true, false, true, 10250}, false},
        SettleCase{"NoMaskNeedsNoMasks", {10600, 10550, 10000, true, true, false, 0}, true},
        SettleCase{"NoMaskStillWaitsForTheView", {10300, 10250, 10000, true, true, false, 0}, false},
        SettleCase{"GlassHiddenNeedsNoMasks", {10600, 10550, 10000, false, false, false, 0}, true},
        SettleCase{"GlassHiddenStillWaits", {10300, 10250, 10000, false, false, true, 10300}, false}),
    [](const ::testing::TestParamInfo<SettleCase>& i) { return std::string(i.param.name); });

TEST(FeedLuminance, FirstValueDirectlyThenATenthOfEachChangeNeverBelowTheFloor) {
  float env = feedLuminanceEma(0, false, 0.5f);
  EXPECT_FLOAT_EQ(env, 0.5f);
  env = feedLuminanceEma(env, true, 0.3f);
  EXPECT_FLOAT_EQ(env, 0.48f);
  // A dark frame counts as 0.06.
  EXPECT_FLOAT_EQ(feedLuminanceEma(env, true, 0.0f), 0.48f + 0.1f * (0.06f - 0.48f));
  EXPECT_FLOAT_EQ(feedLuminanceEma(0, false, 0.01f), 0.06f);
}

TEST(FeedLod, MatchesTheMapTexelAngle) {
  // 320 texels over 2 atan(0.5 / 0.5617) = 1.45470 rad against 2 pi / 1024 per map texel.
  EXPECT_NEAR(feedLod(0.5617f, 320, 1024), std::log2((2 * kPi / 1024) / (1.45470f / 320)), 1e-4f);
  EXPECT_NEAR(feedLod(0.5617f, 320, 1024), 0.4327f, 1e-4f);
  EXPECT_NEAR(feedLod(-0.5617f, 1280, 1024), 2.4327f, 1e-4f);  // the sign of su is a mirror only
  EXPECT_EQ(feedLod(0.5617f, 160, 1024), 0.0f);                // coarser than the map: level 0
}

vr::HmdMatrix34_t eyeMatrix(float x, float y = 0, float z = 0) {
  return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}};
}

TEST(FeedEye, APlausibleTransformIsTakenWhole) {
  // A 10 degree toe-in about y, 31 mm to the right, 5 mm forward.
  float c = std::cos(0.1745f), s = std::sin(0.1745f);
  vr::HmdMatrix34_t m = {{{c, 0, s, 0.031f}, {0, 1, 0, 0.002f}, {-s, 0, c, -0.005f}}};
  Pose p;
  EXPECT_TRUE(feedEyeToHead(m, true, p));
  EXPECT_FLOAT_EQ(p.t.x, 0.031f);
  EXPECT_FLOAT_EQ(p.t.z, -0.005f);
  EXPECT_FLOAT_EQ(p.m[2], s);
}

struct EyeCase {
  const char* name;
  vr::HmdMatrix34_t m;
  bool right;
};

class ImplausibleFeedEye : public ::testing::TestWithParam<EyeCase> {};

TEST_P(ImplausibleFeedEye, FallsBackToTheDefaultOffset) {
  Pose p = headAt(5, 1);
  EXPECT_FALSE(feedEyeToHead(GetParam().m, GetParam().right, p));
  EXPECT_EQ(p.t.x, GetParam().right ? 0.032f : -0.032f);
  EXPECT_EQ(p.t.y, 0);
  EXPECT_EQ(p.t.z, 0);
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p.m[i], id[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImplausibleFeedEye,
    ::testing::Values(EyeCase{"Zeros", {}, true}, EyeCase{"SevenCentimetres", eyeMatrix(0.07f), true},
                      EyeCase{"OnTheCentre", eyeMatrix(0.0f), false},
                      EyeCase{"NotARotation", {{{2, 0, 0, 0.032f}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, true},
                      EyeCase{"Mirrored", {{{-1, 0, 0, -0.032f}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, false},
                      EyeCase{"NotFinite", eyeMatrix(0.032f, NAN), true}),
    [](const ::testing::TestParamInfo<EyeCase>& i) { return std::string(i.param.name); });

TEST(EyeOffsets, TheLoopKeepsOnlyPlausibleOffsets) {
  EXPECT_TRUE(plausibleEyeOffset(eyeMatrix(-0.032f)));
  EXPECT_FALSE(plausibleEyeOffset(eyeMatrix(0.07f)));
  EXPECT_FALSE(plausibleEyeOffset(eyeMatrix(0.015f)));
  EXPECT_FALSE(plausibleEyeOffset(eyeMatrix(0.05f)));
}

// integrateFeedFrame on frames it must not paint: nothing reaches the GPU (none exists here), the
// skip is counted, and the feed luminance is kept whatever happens to the frame.
class SkippedFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    masks.complete = true;
    masks.timeNs = 10450 * kMs;
    feed.frame.pixels.assign(4 * 4 * 4, 128);
    feed.frame.width = feed.frame.height = 4;
    feed.frame.captureNs = 10500 * kMs;
    feed.frame.luminance = 0.4f;
    recordPose(feed.poseHistory, 10480 * kMs, headAt(0, 0));
    recordPose(feed.poseHistory, 10500 * kMs, headAt(0, 0));
  }
  // The glass shown, the dashboard changed at 10 s.
  void integrate(uint64_t now) {
    integrateFeedFrame(room, feed, clock, masks, {true, now, 10000 * kMs, false});
  }
  RoomState room;
  FeedState feed;
  FrameClock clock;
  FeedMasks masks;
};

TEST_F(SkippedFrames, AFrameThreeTenthsAfterTheDashboardShowsIsSkippedAndCounted) {
  feed.frame.captureNs = 10300 * kMs;
  integrate(10310 * kMs);
  EXPECT_EQ(room.skipped, 1u);
  EXPECT_EQ(room.map.updates, 0u);
  EXPECT_EQ(clock.roomUpdatesWindow, 0u);
  EXPECT_EQ(room.firstFeedNs, 0u);
  EXPECT_TRUE(feed.envValid);
  EXPECT_FLOAT_EQ(feed.env, 0.4f);
}

TEST_F(SkippedFrames, AFrameExposedLongAfterTheLastPoseIsSkippedAndCounted) {
  // Tracking was lost: the newest pose is half a second older than the exposure.
  feed.frame.captureNs = 11014 * kMs;
  integrate(11020 * kMs);
  EXPECT_EQ(room.skipped, 1u);
  EXPECT_EQ(room.map.updates, 0u);
  EXPECT_FALSE(room.changed);
}

TEST_F(SkippedFrames, WithoutAnyPoseTheFrameIsDroppedUncounted) {
  feed.poseHistory.clear();
  integrate(10510 * kMs);
  EXPECT_EQ(room.skipped, 0u);
  EXPECT_EQ(room.map.updates, 0u);
}

}  // namespace

// --once waits for the feed's first integration plus --warmup; a camera that never gets a frame
// into the map (black, stalled, or masks that never complete) must not make it wait for ever.
TEST(OnceDump, WaitsForTheFirstIntegrationButNotForEver) {
  FeedCapture capture;
  capture.started = true;
  capture.state = CaptureState::Delivering;
  const uint64_t s = 1000000000ull;
  DumpWait wait;
  wait.warmup = 2;
  wait.startNs = 100 * s;
  // Frames flow: the dump comes --warmup after the first integration.
  wait.firstFeedNs = 101 * s;
  EXPECT_FALSE(dumpDue(wait, capture, 102 * s + s / 2, true));
  EXPECT_TRUE(dumpDue(wait, capture, 103 * s, true));
  // None ever integrated: the dump waits a grace past --warmup, then goes ahead with one line.
  wait.firstFeedNs = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(dumpDue(wait, capture, 111 * s, true));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(dumpDue(wait, capture, 112 * s, true));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "no feed frame integrated 12 s after start; dumping without the camera\n");
}

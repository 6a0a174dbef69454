/*
 * Checks the pose and quaternion arithmetic against values known in closed form. Most rotations
 * start in axisAngle, become matrices through poseFrom and are read back with quatFrom, so an
 * error in either direction shows. expectQuat and expectPose compare component by component; a
 * tolerance of 0 is used where the result must be exact.
 */
#include "pose.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tzo;

namespace {

constexpr float kPi = 3.14159265358979f;

// Rotation about a unit axis by an angle, as a quaternion.
quat axisAngle(v3 axis, float a) {
  // The axis must have length 1, or the quaternion will not. 90 degrees about z gives about
  // (0.707, 0, 0, 0.707).
  float s = std::sin(a / 2);
  return {std::cos(a / 2), axis.x * s, axis.y * s, axis.z * s};
}

// Near 180 degrees w is close to 0 and rounding can flip the sign of the whole quaternion, so the
// dot product aligns the two first. A NaN component still fails, as no tolerance admits it.
void expectQuat(quat q, quat want, float tol = 1e-5f) {
  // q and -q are the same rotation.
  float sign = q.w * want.w + q.x * want.x + q.y * want.y + q.z * want.z < 0 ? -1.f : 1.f;
  EXPECT_NEAR(q.w, sign * want.w, tol);
  EXPECT_NEAR(q.x, sign * want.x, tol);
  EXPECT_NEAR(q.y, sign * want.y, tol);
  EXPECT_NEAR(q.z, sign * want.z, tol);
}

void expectPose(const Pose& a, const Pose& b, float tol = 1e-5f) {
  for (int i = 0; i < 9; i++) EXPECT_NEAR(a.m[i], b.m[i], tol) << "m[" << i << "]";
  EXPECT_NEAR(a.t.x, b.t.x, tol);
  EXPECT_NEAR(a.t.y, b.t.y, tol);
  EXPECT_NEAR(a.t.z, b.t.z, tol);
}

TEST(Pose, DefaultIsIdentityAndAppliesRotationThenTranslation) {
  Pose p;
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; i++) EXPECT_EQ(p.m[i], id[i]);
  // 90 degrees about z maps x to y.
  Pose r = poseFrom(axisAngle({0, 0, 1}, kPi / 2), {1, 2, 3});
  // (1, 0, 0) turns into (0, 1, 0), then moves to (1, 3, 3). Translating first would give (-2, 2,
  // 3).
  v3 q = r.apply({1, 0, 0});
  EXPECT_NEAR(q.x, 1, 1e-6);
  EXPECT_NEAR(q.y, 3, 1e-6);
  EXPECT_NEAR(q.z, 3, 1e-6);
}

// The two rotations have different axes because rotations about one axis commute and would hide a
// swapped order.
TEST(Pose, CompositionAppliesTheRightOperandFirst) {
  Pose a = poseFrom(axisAngle({0, 1, 0}, 0.7f), {0.5f, -1, 2});
  Pose b = poseFrom(axisAngle({1, 0, 0}, -0.3f), {3, 0.25f, -4});
  v3 p{0.3f, -0.7f, 1.1f};
  v3 want = a.apply(b.apply(p));
  v3 got = (a * b).apply(p);
  EXPECT_NEAR(got.x, want.x, 1e-5);
  EXPECT_NEAR(got.y, want.y, 1e-5);
  EXPECT_NEAR(got.z, want.z, 1e-5);
  expectPose(Pose() * a, a, 0);
  expectPose(a * Pose(), a, 0);
}

TEST(Pose, FromVRTakesRotationColumnsAndTranslationColumn) {
  vr::HmdMatrix34_t m = {{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}};
  Pose p = fromVR(m);
  expectPose(p, poseFrom({1, 0, 0, 0}, {1, 2, 3}), 0);
  vr::HmdMatrix34_t r = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
  // The matrix is stored row by row; a transposed copy would swap these two signs.
  EXPECT_EQ(fromVR(r).m[1], -1);
  EXPECT_EQ(fromVR(r).m[3], 1);
}

// The trace is 1 + 2 cos(a), positive below 120 degrees: 0.1 and 1.5 fall on one side, 2.9 and pi
// on the other.
TEST(QuatFrom, CoversEveryBranchAndRoundTrips) {
  expectQuat(quatFrom(Pose()), {1, 0, 0, 0}, 0);
  Pose yaw180;
  float m[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  std::copy(m, m + 9, yaw180.m);
  quat q = quatFrom(yaw180);
  EXPECT_EQ(q.w, 0);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 1);
  EXPECT_EQ(q.z, 0);
  // Near 180 degrees about each axis (trace <= 0) and small angles (trace > 0).
  const v3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.48f, 0.6f, 0.64f}};
  for (v3 ax : axes)
    for (float a : {0.1f, 1.5f, 2.9f, kPi}) {
      quat want = axisAngle(ax, a);
      expectQuat(quatFrom(poseFrom(want, {})), want);
    }
}

TEST(QuatFrom, NaNMatrixGivesIdentityNotNaN) {
  Pose bad;
  std::fill(bad.m, bad.m + 9, NAN);
  expectQuat(quatFrom(bad), {1, 0, 0, 0}, 0);
  // All zeros is no rotation either; it falls to the last axis and stays finite.
  Pose zero;
  std::fill(zero.m, zero.m + 9, 0.f);
  expectQuat(quatFrom(zero), {0, 0, 0, 1}, 0);
}

TEST(PoseLerp, EndsMidpointAndShortWay) {
  Pose a = poseFrom(axisAngle({0, 1, 0}, 0.2f), {0, 1.6f, 0});
  Pose b = poseFrom(axisAngle({0, 1, 0}, 1.0f), {1, 1.6f, -2});
  expectPose(poseLerp(a, b, 0), a);
  expectPose(poseLerp(a, b, 1), b);
  Pose mid = poseLerp(a, b, 0.5f);
  expectQuat(quatFrom(mid), axisAngle({0, 1, 0}, 0.6f));
  EXPECT_NEAR(mid.t.x, 0.5f, 1e-6);
  EXPECT_NEAR(mid.t.z, -1, 1e-6);
  // 170 and -170 degrees about y: the short way passes through 180, not through 0.
  Pose c = poseFrom(axisAngle({0, 1, 0}, 170 * kPi / 180), {});
  Pose d = poseFrom(axisAngle({0, 1, 0}, -170 * kPi / 180), {});
  // The two quaternions have a negative dot product; averaged without flipping one, they would
  // give the identity.
  expectQuat(quatFrom(poseLerp(c, d, 0.5f)), axisAngle({0, 1, 0}, kPi), 1e-4f);
  // s outside 0..1 extrapolates the translation.
  EXPECT_NEAR(poseLerp(a, b, 2).t.x, 2, 1e-6);
}

TEST(VectorHelpers, ZeroInputsNeverGiveNaN) {
  v3 n = normalize({0, 0, 0});
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 0);
  quat q = qnorm({0, 0, 0, 0});
  expectQuat(q, {1, 0, 0, 0}, 0);
  EXPECT_FLOAT_EQ(length({3, 4, 12}), 13);
  v3 u = normalize({0, 3, 4});
  EXPECT_FLOAT_EQ(u.y, 0.6f);
  expectQuat(qnorm({2, 0, 0, 0}), {1, 0, 0, 0}, 0);
}

// The two readings come from different functions, so this also needs them to share a clock. If b
// were behind a, the unsigned difference would wrap and break the upper bound.
TEST(Clock, MonotonicNanoseconds) {
  uint64_t a = monoNowNs();
  timespec ts{0, 2000000};
  nanosleep(&ts, nullptr);
  uint64_t b = nowNs();
  EXPECT_GE(b - a, 2000000u);
  EXPECT_LT(b - a, 5000000000u);
}

}  // namespace

/*
 * Turns a motion description into pose, velocity and vsync numbers for one moment of runtime.
 * trackedPoseAt takes position and rotation from poseAt, then calls velocityAt, which samples
 * poseAt twice more around that moment. Nothing is kept between calls, so equal arguments give
 * equal results.
 */
#include "tracking.h"

#include <algorithm>
#include <cmath>

using namespace tzo;

namespace vrsim {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.f;

// Hamilton product: the result rotates by b first and then by a, so the operand order matters.
quat qmul(quat a, quat b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

quat axisAngle(v3 axis, float radians) {
  float s = std::sin(radians / 2);
  return {std::cos(radians / 2), axis.x * s, axis.y * s, axis.z * s};
}

Pose keyPose(v3 position, v3 ypr) { return poseFrom(quatFromYpr(ypr), position); }

}  // namespace

quat quatFromYpr(v3 d) {
  quat yaw = axisAngle({0, 1, 0}, d.x * kDegToRad);
  quat pitch = axisAngle({1, 0, 0}, d.y * kDegToRad);
  quat roll = axisAngle({0, 0, 1}, d.z * kDegToRad);
  return qnorm(qmul(yaw, qmul(pitch, roll)));
}

Pose poseAt(const Motion& m, double s) {
  if (m.path.size() < 2) return keyPose(m.position, m.ypr);
  const std::vector<PathKey>& k = m.path;
  double t = s - m.startS;
  double first = k.front().t, last = k.back().t;
  if (m.loop && last > first) {
    double span = last - first;
    // Wraps t into the path: with keys from 1 s to 3 s, t = 6 becomes 1 + fmod(5, 2) = 2. A time
    // before the first key holds that key's pose.
    t = first + std::fmod(std::max(t - first, 0.0), span);
  }
  if (t <= first) return keyPose(k.front().position, k.front().ypr);
  if (t >= last) return keyPose(k.back().position, k.back().ypr);
  // Stops at the first later key whose time reaches t, so a and b enclose t. This relies on keys
  // in ascending time.
  size_t i = 1;
  while (i + 1 < k.size() && k[i].t < t) i++;
  const PathKey& a = k[i - 1];
  const PathKey& b = k[i];
  double span = b.t - a.t;
  float f = span > 0 ? static_cast<float>((t - a.t) / span) : 1.f;
  return poseLerp(keyPose(a.position, a.ypr), keyPose(b.position, b.ypr), f);
}

void velocityAt(const Motion& m, double s, v3& linear, v3& angular) {
  linear = {0, 0, 0};
  angular = {0, 0, 0};
  if (m.path.size() < 2) return;
  const double dt = 0.005;
  double s0 = s - dt, s1 = s + dt;
  if (!m.loop) {  // one-sided at the ends of a path that stops
    s0 = std::max(s0, m.startS + m.path.front().t);
    s1 = std::min(s1, m.startS + m.path.back().t);
  }
  // Outside a path that stops, the clamps cross: for an end at 2 s, a query at 3 s gives s0 =
  // 2.995 and s1 = 2, and both velocities stay zero.
  if (!(s1 > s0)) return;
  Pose p0 = poseAt(m, s0), p1 = poseAt(m, s1);
  linear = (p1.t - p0.t) * static_cast<float>(1 / (s1 - s0));
  quat q0 = quatFrom(p0), q1 = quatFrom(p1);
  // Multiplying by q0's conjugate on the right gives the turn from q0 to q1 about tracking-space
  // axes.
  quat d = qmul(q1, {q0.w, -q0.x, -q0.y, -q0.z});
  // d and -d are the same rotation; a non-negative w picks the turn of at most 180 degrees.
  if (d.w < 0) d = {-d.w, -d.x, -d.y, -d.z};
  v3 axis{d.x, d.y, d.z};
  float sinHalf = length(axis);
  if (sinHalf < 1e-9f) return;
  float angle = 2 * std::atan2(sinHalf, d.w);
  angular = normalize(axis) * static_cast<float>(angle / (s1 - s0));
}

double runtimeSecondsAt(uint64_t startNs, uint64_t nowNs) {
  return nowNs >= startNs ? static_cast<double>(nowNs - startNs) / 1e9 : 0.0;
}

double poseQuerySeconds(uint64_t startNs, uint64_t nowNs, float predict) {
  // fmin ignores a NaN operand, so without this test NaN would count as a full second ahead.
  if (!std::isfinite(predict)) predict = 0;
  return runtimeSecondsAt(startNs, nowNs) + std::fmax(-1.0, std::fmin(1.0, static_cast<double>(predict)));
}

vr::TrackedDevicePose_t trackedPoseAt(const Motion* m, double s) {
  vr::TrackedDevicePose_t out{};
  Pose p = m ? poseAt(*m, s) : Pose{};
  for (int row = 0; row < 3; row++) {
    for (int col = 0; col < 3; col++) out.mDeviceToAbsoluteTracking.m[row][col] = p.m[row * 3 + col];
    out.mDeviceToAbsoluteTracking.m[row][3] = row == 0 ? p.t.x : row == 1 ? p.t.y : p.t.z;
  }
  if (!m) {
    out.eTrackingResult = vr::TrackingResult_Uninitialized;
    return out;
  }
  v3 linear, angular;
  velocityAt(*m, s, linear, angular);
  for (int i = 0; i < 3; i++) {
    out.vVelocity.v[i] = i == 0 ? linear.x : i == 1 ? linear.y : linear.z;
    out.vAngularVelocity.v[i] = i == 0 ? angular.x : i == 1 ? angular.y : angular.z;
  }
  out.eTrackingResult = vr::TrackingResult_Running_OK;
  out.bPoseIsValid = true;
  out.bDeviceIsConnected = true;
  return out;
}

vr::TrackedDevicePose_t untrackedPose() {
  vr::TrackedDevicePose_t out = trackedPoseAt(nullptr, 0);
  out.eTrackingResult = vr::TrackingResult_Running_OutOfRange;
  out.bDeviceIsConnected = true;
  return out;
}

// At 100 Hz and s = 0.025 the period is 0.01, so frame is 2 and secondsSinceVsync 0.005.
void vsyncAt(double s, float hz, float& secondsSinceVsync, uint64_t& frame) {
  double period = 1.0 / hz;
  double frames = std::floor(s / period);
  secondsSinceVsync = static_cast<float>(s - frames * period);
  frame = static_cast<uint64_t>(frames);
}

}  // namespace vrsim

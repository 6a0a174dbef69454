/*
 * Gives the pose and velocity at a moment s of a motion that is either fixed or a list of timed
 * keys, tilts a thumbstick about its pivot, and supplies a starting world. Angles come in as yaw,
 * pitch and roll in degrees and become quaternions before two keys are blended. Velocity is
 * measured between two sampled poses, so it follows the same looping as the pose.
 */
#include "world.h"

#include <algorithm>
#include <cmath>

namespace vrsim {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.f;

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
  // The right-hand factor acts first: roll, then pitch, then yaw.
  return qnorm(qmul(yaw, qmul(pitch, roll)));
}

Pose poseAt(const Motion& m, double s) {
  if (m.path.size() < 2) return keyPose(m.position, m.ypr);
  const std::vector<PathKey>& k = m.path;
  double t = s - m.startS;
  double first = k.front().t, last = k.back().t;
  if (m.loop && last > first) {
    double span = last - first;
    // Times before the first key count as the first. With keys from 1 to 3, t = 6 gives 1 +
    // fmod(5, 2) = 2, and t = 3 is already back at 1.
    t = first + std::fmod(std::max(t - first, 0.0), span);
  }
  if (t <= first) return keyPose(k.front().position, k.front().ypr);
  if (t >= last) return keyPose(k.back().position, k.back().ypr);
  // Keys must be in ascending time: the scan stops at the first one not before t.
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
  // From 5 ms outside a path that stops, the clamped window is empty and both velocities stay
  // zero.
  if (!(s1 > s0)) return;
  Pose p0 = poseAt(m, s0), p1 = poseAt(m, s1);
  linear = (p1.t - p0.t) * static_cast<float>(1 / (s1 - s0));
  quat q0 = quatFrom(p0), q1 = quatFrom(p1);
  quat d = qmul(q1, {q0.w, -q0.x, -q0.y, -q0.z});
  // q and -q are the same rotation; a non-negative w picks the short way round.
  if (d.w < 0) d = {-d.w, -d.x, -d.y, -d.z};
  v3 axis{d.x, d.y, d.z};
  float sinHalf = length(axis);
  if (sinHalf < 1e-9f) return;
  float angle = 2 * std::atan2(sinHalf, d.w);
  angular = normalize(axis) * static_cast<float>(angle / (s1 - s0));
}

Pose thumbstickTransform(const Thumbstick& t) {
  v3 a = normalize(t.axis);
  Pose pose;
  if (length(a) == 0) return pose;
  v3 side = normalize(v3{1, 0, 0} - a * dot(a, {1, 0, 0}));
  v3 fwd = normalize(v3{0, 0, -1} - a * dot(a, {0, 0, -1}));
  float x = t.x, y = t.y;
  float len = std::sqrt(x * x + y * y);
  if (len > 1) {
    x /= len;
    y /= len;
  }
  // c = alpha S + beta F with c.S = 0.165 x and c.F = 0.165 y; S and F need not be perpendicular.
  float sf = dot(side, fwd), ss = dot(side, side), ff = dot(fwd, fwd);
  // Near zero when side and fwd are almost parallel, as with a level axis; c then stays zero and
  // the stick does not tilt.
  float det = ss * ff - sf * sf;
  v3 c{0, 0, 0};
  if (det > 1e-9f) {
    float bx = 0.165f * x, by = 0.165f * y;
    float alpha = (bx * ff - by * sf) / det;
    float beta = (by * ss - bx * sf) / det;
    c = side * alpha + fwd * beta;
  }
  // q = (cos, sin * rotation axis) with rotation axis A x c/|c| and sin(theta / 2) = |c|, so that
  // q.xyz x A = c.
  float s = std::min(length(c), 0.999f);
  v3 qv = cross(a, c);
  pose = poseFrom(quat{std::sqrt(1 - s * s), qv.x, qv.y, qv.z}, {0, 0, 0});
  v3 sink = t.click ? a * -0.001f : v3{0, 0, 0};
  // pose.t is still zero here, so apply only rotates; the difference holds the pivot in place, and
  // a click shifts it 0.001 back along the axis.
  pose.t = t.pivot - pose.apply(t.pivot) + sink;
  return pose;
}

World defaultWorld() {
  World w;
  w.head.position = {0, 1.6f, 0};
  w.left.motion.position = {-0.2f, 1.3f, -0.35f};
  w.left.renderModel = "vrsim_controller_left";
  w.left.stick.pivot = {0.0218f, -0.0049f, 0.0565f};
  w.left.stick.axis = {0.168f, 0.797f, -0.581f};
  w.right.motion.position = {0.2f, 1.3f, -0.35f};
  w.right.renderModel = "vrsim_controller_right";
  w.right.stick.pivot = {-0.0218f, -0.0049f, 0.0564f};
  w.right.stick.axis = {-0.173f, 0.807f, -0.565f};
  SteamPanel main;
  main.key = "valve.steam.gamepadui.main";
  w.steam.push_back(main);
  return w;
}

}  // namespace vrsim

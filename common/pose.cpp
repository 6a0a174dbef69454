/*
 * Does the arithmetic of rigid poses and reads the monotonic clock. A pose holds its rotation as a
 * matrix; poseLerp turns both matrices into quaternions with quatFrom, blends those and goes back
 * through setRotation.
 */
#include "pose.h"

#include <cmath>
#include <ctime>

namespace tzo {

float length(v3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

v3 normalize(v3 v) {
  float l = length(v);
  // Written as a negated test so that a NaN length also gives the zero vector.
  if (!(l > 1e-12f)) return {0, 0, 0};
  return {v.x / l, v.y / l, v.z / l};
}

static float qlen(quat q) { return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z); }

quat qnorm(quat q) {
  float n = qlen(q);
  if (!(n >= 1e-12f)) return {1, 0, 0, 0};
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

v3 Pose::apply(v3 p) const {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + t.x, m[3] * p.x + m[4] * p.y + m[5] * p.z + t.y,
          m[6] * p.x + m[7] * p.y + m[8] * p.z + t.z};
}

Pose Pose::operator*(const Pose& b) const {
  Pose r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r.m[i * 3 + j] = m[i * 3] * b.m[j] + m[i * 3 + 1] * b.m[3 + j] + m[i * 3 + 2] * b.m[6 + j];
  v3 bt = b.t;
  r.t = {m[0] * bt.x + m[1] * bt.y + m[2] * bt.z + t.x, m[3] * bt.x + m[4] * bt.y + m[5] * bt.z + t.y,
         m[6] * bt.x + m[7] * bt.y + m[8] * bt.z + t.z};
  return r;
}

Pose fromVR(const vr::HmdMatrix34_t& M) {
  Pose p;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) p.m[r * 3 + c] = M.m[r][c];
  p.t = {M.m[0][3], M.m[1][3], M.m[2][3]};
  return p;
}

// Expects a unit quaternion: {0, 2, 0, 0} would give m[4] = 1 - 2 * 4 = -7, which no rotation
// holds.
static void setRotation(Pose& p, quat q) {
  float w = q.w, x = q.x, y = q.y, z = q.z;
  p.m[0] = 1 - 2 * (y * y + z * z);
  p.m[1] = 2 * (x * y - w * z);
  p.m[2] = 2 * (x * z + w * y);
  p.m[3] = 2 * (x * y + w * z);
  p.m[4] = 1 - 2 * (z * z + x * x);
  p.m[5] = 2 * (y * z - w * x);
  p.m[6] = 2 * (x * z - w * y);
  p.m[7] = 2 * (y * z + w * x);
  p.m[8] = 1 - 2 * (x * x + y * y);
}

Pose poseFrom(quat q, v3 t) {
  Pose p;
  setRotation(p, q);
  p.t = t;
  return p;
}

quat quatFrom(const Pose& p) {
  const float* m = p.m;
  float m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5], m20 = m[6], m21 = m[7],
        m22 = m[8];
  float trace = m00 + m11 + m22;
  quat q;
  // In each branch s is four times the component taken from the diagonal, and the other three are
  // divided by it. A positive trace makes w more than 1/2, so s is not small here.
  if (trace > 0) {
    float s = 2 * std::sqrt(trace + 1);
    q = {s / 4, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
    float n = qlen(q);
    return {q.w / n, q.x / n, q.y / n, q.z / n};
  }
  // The largest diagonal entry picks the component to start from, which keeps the divisor of a
  // rotation away from zero. A half turn about x has m00 = 1 and m11 = m22 = -1, so s = 2 *
  // sqrt(4) = 4 and x = 1.
  if (m00 > m11 && m00 > m22) {
    float s = 2 * std::sqrt(1 + m00 - m11 - m22);
    q = {(m21 - m12) / s, s / 4, (m01 + m10) / s, (m02 + m20) / s};
  } else if (m11 > m22) {
    float s = 2 * std::sqrt(1 + m11 - m00 - m22);
    q = {(m02 - m20) / s, (m01 + m10) / s, s / 4, (m12 + m21) / s};
  } else {
    float s = 2 * std::sqrt(1 + m22 - m00 - m11);
    q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, s / 4};
  }
  float n = qlen(q);
  // A matrix that is no rotation at all (NaN, or all zeros) must not spread NaN further.
  if (!(n >= 1e-12f)) return {1, 0, 0, 0};
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

Pose poseLerp(const Pose& a, const Pose& b, float s) {
  quat qa = quatFrom(a), qb = quatFrom(b);
  // q and -q are the same rotation; flipping one when the dot product is negative makes the blend
  // take the shorter arc.
  if (qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z < 0) qb = {-qb.w, -qb.x, -qb.y, -qb.z};
  quat q = {qa.w + s * (qb.w - qa.w), qa.x + s * (qb.x - qa.x), qa.y + s * (qb.y - qa.y),
            qa.z + s * (qb.z - qa.z)};
  Pose r;
  float n = qlen(q);
  // Otherwise r keeps the identity rotation it was built with; a NaN norm fails this test too.
  if (n >= 1e-12f) setRotation(r, {q.w / n, q.x / n, q.y / n, q.z / n});
  r.t = a.t + s * (b.t - a.t);
  return r;
}

uint64_t monoNowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

}  // namespace tzo

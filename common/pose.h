// Small value-type math shared by both daemons: vectors, quaternions, rigid poses in SteamVR's
// tracking space (metres, y up, looking toward -z at rest) and the monotonic clock.
#pragma once

#include <cstdint>

#include <openvr.h>

namespace tzo {

struct v3 {
  float x = 0, y = 0, z = 0;
};

struct quat {
  float w = 1, x = 0, y = 0, z = 0;
};

// Rigid transform: m is the rotation row by row, t the translation; maps p to m*p + t.
struct Pose {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  v3 t;

  v3 apply(v3 p) const;
  // A after B: applying the product equals applying B and then A.
  Pose operator*(const Pose& b) const;
};

inline v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline v3 operator*(v3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline v3 operator*(float s, v3 a) { return a * s; }
inline float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float length(v3 v);
// The zero vector when the length is not above 1e-12.
v3 normalize(v3 v);
// The identity when the norm is below 1e-12.
quat qnorm(quat q);

Pose fromVR(const vr::HmdMatrix34_t& m);
// Rotation of q (used as given, not normalised) and translation t.
Pose poseFrom(quat q, v3 t);
// Unit quaternion of the pose's rotation.
quat quatFrom(const Pose& p);
// Normalised linear interpolation of the rotation (short way round), linear of the translation.
// s is not clamped.
Pose poseLerp(const Pose& a, const Pose& b, float s);

// CLOCK_MONOTONIC in nanoseconds. The glass daemon calls it monoNowNs, the device daemon nowNs.
uint64_t monoNowNs();
inline uint64_t nowNs() { return monoNowNs(); }

}  // namespace tzo

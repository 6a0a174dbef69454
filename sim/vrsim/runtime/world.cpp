#include "world.h"

#include <cmath>

using namespace tzo;

namespace vrsim {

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

bool thumbstickTouched(const Thumbstick& t) { return t.click || std::hypot(t.x, t.y) > 0.05f; }

}  // namespace vrsim

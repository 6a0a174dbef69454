#include "wheel.h"

#include <algorithm>
#include <cmath>

#include "hand_input.h"
#include "model.h"
#include "pose.h"

namespace tzo::gizmod {

namespace {

constexpr float kQuarter = 1.5707963267948966f;

// Eases value towards target by the share k (0..1) of the way.
void ease(float& value, float target, float k) { value += k * (target - value); }

}  // namespace

void updateWheel(Wheel& wheel, const HandInput& left, const HandInput& right, float dt) {
  const float leftLen = std::hypot(left.x, left.y), rightLen = std::hypot(right.x, right.y);
  const HandInput& chosen = leftLen > rightLen ? left : right;
  const float m = std::max(leftLen, rightLen);
  if (m >= 0.3f) wheel.angle = std::atan2(chosen.x, chosen.y);
  dt = std::isfinite(dt) ? std::max(dt, 0.0f) : 1.0f;
  const float k = std::min(dt / 0.05f, 1.0f);
  const bool clicked = left.click || right.click;
  ease(wheel.press, clicked && m < 0.45f ? 1 : 0, k);
  if (clicked && m >= 0.45f) {
    ease(wheel.rock, 1, k);
    wheel.rockAngle = std::round(wheel.angle / kQuarter) * kQuarter;  // halves away from zero
  } else {
    ease(wheel.rock, 0, k);
  }
  const bool touching = m >= 0.45f;
  ease(wheel.marker, touching ? 1 : 0, std::min(dt / (touching ? 0.06f : 0.15f), 1.0f));
}

void partMotion(const Part& part, const Geo& geo, const Wheel& wheel, float out[16]) {
  Pose motion;
  if (part.wheel && wheel.rock > 0.001f) {
    // Pressing an edge sinks it: the top (rockAngle 0) turns about +x, the right about -y.
    const float phi = -(geo.rockDeg * 3.14159265358979f / 180) * wheel.rock;
    const v3 axis{std::cos(wheel.rockAngle), -std::sin(wheel.rockAngle), 0};
    const float s = std::sin(phi / 2);
    motion = poseFrom(qnorm({std::cos(phi / 2), axis.x * s, axis.y * s, axis.z * s}), {0, 0, 0});
    const v3 pivot{0, geo.wheelY, geo.depth / 2};
    motion.t = pivot - motion.apply(pivot);
  } else if (part.center) {
    motion.t = {0, 0, -geo.buttonTravel * wheel.press};
  }
  // Column-major 4 x 4 of the row-major rotation and the translation.
  const float* r = motion.m;
  const float m[16] = {r[0], r[3], r[6], 0, r[1],       r[4],       r[7],       0,
                       r[2], r[5], r[8], 0, motion.t.x, motion.t.y, motion.t.z, 1};
  std::copy(m, m + 16, out);
}

}  // namespace tzo::gizmod

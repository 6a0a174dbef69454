/*
 * Evaluates a damped spring in closed form and looks up the tokens that give its period and
 * bounce. The state at a time comes straight from the starting displacement and velocity, so no
 * call depends on an earlier one. morphProgress releases the spring at -1 and adds 1 to get its
 * progress.
 */
#include "motion/motion_tokens.h"

#include <cmath>
#include <numbers>

namespace tzo_motion {

const MotionToken* findToken(const std::string& name) {
  for (const MotionToken& t : kTokens)
    if (name == t.name) return &t;
  return nullptr;
}

SpringState spring(double x0, double u0, double t, double duration, double bounce) {
  // A spring without a period has already arrived.
  if (!(duration > 0)) return {0, 0};
  const double z = bounce >= 0 ? 1 - bounce : 1 / (1 + bounce);
  const double w = 2 * std::numbers::pi / duration;
  // Close to z = 1 the other two forms would divide by almost zero (wd, or r1 - r2).
  if (std::fabs(z - 1) < 1e-6) {
    const double b = w * x0 + u0;
    const double c = x0 + b * t;
    const double e = std::exp(-w * t);
    return {c * e, (b - c * w) * e};
  }
  if (z < 1) {
    const double wd = w * std::sqrt(1 - z * z);
    const double b = (z * w * x0 + u0) / wd;
    const double e = std::exp(-z * w * t);
    const double cs = std::cos(wd * t), sn = std::sin(wd * t);
    const double x = x0 * cs + b * sn;
    return {x * e, (-z * w * x + wd * (b * cs - x0 * sn)) * e};
  }
  // Reached with a negative bounce: -0.5 gives z = 2, a sum of two decaying exponentials.
  const double g = std::sqrt(z * z - 1);
  const double r1 = -w * (z - g), r2 = -w * (z + g);
  const double c = (w * (z + g) * x0 + u0) / (r1 - r2);
  const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
  return {c * e1 + (x0 - c) * e2, r1 * c * e1 + r2 * (x0 - c) * e2};
}

double morphProgress(const MotionToken& token, double elapsedMs, bool reduceMotion) {
  if (elapsedMs < 0) elapsedMs = 0;
  if (reduceMotion) return elapsedMs >= 180 ? 1 : elapsedMs / 180;
  if (elapsedMs >= token.settle) return 1;
  return 1 + spring(-1, 0, elapsedMs / 1000, token.duration, token.bounce).x;
}

}  // namespace tzo_motion

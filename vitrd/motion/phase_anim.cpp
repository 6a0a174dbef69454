/*
 * Computes a progress value from the time since its run began, not by adding up steps, so the
 * frame rate does not bend the curve. Retargeting records the value, velocity and time that open a
 * run, and stepping evaluates the run from that record. An explicit length outranks reduce motion,
 * which outranks the spring; the linear ramp is what remains.
 */
#include "motion/phase_anim.h"

#include <algorithm>
#include <cmath>

#include "motion/motion_tokens.h"

namespace tzo::vitrd {

namespace {

// Linear rates, in seconds for a full unit.
constexpr double kLinearUpS = 0.25;
constexpr double kLinearDownS = 0.35;
constexpr double kReduceS = 0.18;

// The rate is fixed, not the run time: from 0.5 down to 0 at 0.35 s per unit takes 0.175 s.
float ramp(float from, float target, bool up, double t, double unitS) {
  if (unitS <= 0) return target;
  const double v = up ? std::min<double>(target, from + t / unitS) : std::max<double>(target, from - t / unitS);
  return float(v);
}

}  // namespace

void PhaseAnim::start(float at, uint64_t now) {
  on = true;
  target = value = from = at;
  velocity = startDisp = startVel = 0;
  t0 = now;
}

void PhaseAnim::retarget(float to, uint64_t now) {
  if (!on) {
    start(to, now);
    return;
  }
  // Repeating the current target must not reset t0, or a caller that aims every frame would hold
  // the run at its start.
  if (to == target) return;
  target = to;
  from = value;
  startDisp = value - to;
  startVel = velocity;
  t0 = now;
}

bool PhaseAnim::step(uint64_t now, bool reduceMotion) {
  if (!on) return false;
  const double t = now > t0 ? double(now - t0) / 1e9 : 0;
  if (value == target && velocity == 0) return false;
  const bool up = target > from;
  if (durMs >= 0) {
    value = ramp(from, target, up, t, durMs / 1000.0);
    velocity = 0;
  } else if (reduceMotion) {
    value = ramp(from, target, up, t, kReduceS);
    velocity = 0;
  } else if (spring) {
    const tzo_motion::MotionToken& tok = up ? tzo_motion::kSheetIn : tzo_motion::kSheetOut;
    const tzo_motion::SpringState s = tzo_motion::spring(startDisp, startVel, t, tok.duration, 0);
    // The tolerance scales with the travel; the 0.01 floor keeps it above zero when a run starts
    // at its target with velocity left.
    const double g = std::max(std::fabs(double(startDisp)), 0.01);
    if (std::fabs(s.x) < 0.001 * g && std::fabs(s.v) < 0.01 * g / tok.duration) {
      velocity = 0;
      value = target;
    } else {
      velocity = float(s.v);
      value = float(std::clamp(target + s.x, 0.0, 1.0));
    }
  } else {
    value = ramp(from, target, up, t, up ? kLinearUpS : kLinearDownS);
    velocity = 0;
  }
  return value != target || (spring && velocity != 0);
}

void aimPhase(PhaseAnim& a, float target, bool materialize, bool springMode, float durMs, uint64_t now) {
  if (!a.on) a.start(materialize ? 0.f : target, now);
  a.spring = springMode;
  a.durMs = durMs;
  a.retarget(target, now);
}

float pinnedProgress(float pin, float value) { return pin >= 0 ? std::min(pin, 1.f) : value; }

}  // namespace tzo::vitrd

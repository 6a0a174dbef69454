/*
 * Plays each case through a fresh PhaseAnim on a made-up clock, one millisecond at a time, and
 * compares every value with a reference curve. The spring references come from the same spring
 * function, so what is tested is the run handling, settling and mode choice around it. The linear
 * references repeat the ramp lengths as literals, so a changed rate in the animation shows up as a
 * difference.
 */
#include "motion/phase_selftest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "log.h"
#include "motion/motion_tokens.h"
#include "motion/phase_anim.h"

namespace tzo_motion {

namespace {

enum class Reference { SpringUp, SpringDown, LinearUp, LinearDown, ReduceUp, ReduceDown };

struct Case {
  const char* name;
  bool spring;
  bool reduceMotion;
  float from, to;
  Reference ref;
};

// The upward reduce-motion case leaves the spring flag on, to check that reduce motion wins over
// it.
const Case kCases[] = {
    {"spring up (sheet-in)", true, false, 0, 1, Reference::SpringUp},
    {"spring down (sheet-out)", true, false, 1, 0, Reference::SpringDown},
    {"linear up (materialize-in)", false, false, 0, 1, Reference::LinearUp},
    {"linear down (materialize-out)", false, false, 1, 0, Reference::LinearDown},
    {"reduce motion up", true, true, 0, 1, Reference::ReduceUp},
    {"reduce motion down", false, true, 1, 0, Reference::ReduceDown},
};

// The curve the animation must follow, at t ms after the run began.
double reference(Reference r, double t) {
  switch (r) {
    case Reference::SpringUp:
      if (t >= kSheetIn.settle) return 1;
      return t <= 0 ? 0 : 1 + spring(-1, 0, t / 1000, kSheetIn.duration, 0).x;
    case Reference::SpringDown:
      if (t >= kSheetOut.settle) return 0;
      // The run down starts at displacement +1; the spring is linear, so negating the run from -1
      // gives the same curve.
      return t <= 0 ? 1 : -spring(-1, 0, t / 1000, kSheetOut.duration, 0).x;
    case Reference::LinearUp: return std::min(t / 250, 1.0);
    case Reference::LinearDown: return std::max(1 - t / 350, 0.0);
    case Reference::ReduceUp: return std::min(t / 180, 1.0);
    case Reference::ReduceDown: return std::max(1 - t / 180, 0.0);
  }
  return 0;
}

}  // namespace

int runPhaseSelfTest() {
  tzo::logging::say(
      "motion", tzo::logging::Level::info,
      "selftest phase: motion_tokens %s (sheet-in d %.2f settle %.0f ms, sheet-out d %.2f settle %.0f ms, "
      "linear %.0f / %.0f ms, reduce %.0f ms)",
      kTokensVersion, kSheetIn.duration, kSheetIn.settle, kSheetOut.duration, kSheetOut.settle, 250.0, 350.0,
      180.0);
  // Any start time will do; the runs only see time since it.
  const uint64_t base = 1000000000ull;
  double worst = 0;
  for (const Case& c : kCases) {
    tzo::vitrd::PhaseAnim a;
    a.spring = c.spring;
    // The first target only places the animation at rest; the second, at the same instant, begins
    // the run.
    a.retarget(c.from, base);
    a.retarget(c.to, base);
    double maxDiff = 0, settles = -1;
    // 1200 ms outlasts the longest reference, sheet-in's 735 ms, so the resting value is compared
    // too.
    for (int ms = 0; ms <= 1200; ms++) {
      a.step(base + uint64_t(ms) * 1000000ull, c.reduceMotion);
      maxDiff = std::max(maxDiff, std::fabs(double(a.value) - reference(c.ref, ms)));
      // Exact equality works because both the ramp and the settled spring end on the target
      // itself; -1 is printed if it is never reached.
      if (settles < 0 && a.value == c.to) settles = ms;
    }
    worst = std::max(worst, maxDiff);
    tzo::logging::say("motion", tzo::logging::Level::info,
                      "  %-30s max |vitrd - table| %.4f, settles at %.0f ms", c.name, maxDiff, settles);
  }
  const bool pass = worst <= 0.002;
  tzo::logging::say("motion", tzo::logging::Level::info, "selftest phase: %s (worst %.4f, limit 0.002)",
                    pass ? "PASS" : "FAIL", worst);
  return pass ? 0 : 1;
}

}  // namespace tzo_motion

// The spring in its three damping regimes, the token table against its own spring, PhaseAnim's
// runs and retargeting, the morph progress, the --phase pin and the per-frame stepper.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "motion/motion_tokens.h"
#include "motion/phase_anim.h"
#include "state/vitrd.h"
#include "steps/step_phases.h"
#include "phases_fixture.h"

using namespace tzo::vitrd;

using tzo_motion::spring;

namespace {

constexpr uint64_t kMs = 1000000;
constexpr uint64_t kBase = 5000 * kMs;

// The spring must solve x'' + 2 z w x' + w^2 x = 0 from (x0, u0), with v = x'. Checked by central
// differences at several times, so the closed forms are tested against the equation itself.
TEST(Spring, SolvesTheDampedOscillatorInEveryRegime) {
  struct {
    double bounce, z;  // the damping ratio that bounce means
  } regimes[] = {{0, 1}, {0.25, 0.75}, {0.6, 0.4}, {-0.5, 2}, {-0.2, 1.25}};
  const double duration = 0.4, w = 2 * std::numbers::pi / duration, h = 1e-5;
  for (const auto& r : regimes) {
    for (double x0 : {-1.0, 0.3}) {
      for (double u0 : {0.0, 2.5}) {
        const auto s0 = spring(x0, u0, 0, duration, r.bounce);
        EXPECT_NEAR(s0.x, x0, 1e-12) << r.bounce;
        EXPECT_NEAR(s0.v, u0, 1e-9) << r.bounce;
        for (double t : {0.01, 0.05, 0.13, 0.3, 0.7}) {
          const auto a = spring(x0, u0, t - h, duration, r.bounce);
          const auto b = spring(x0, u0, t, duration, r.bounce);
          const auto c = spring(x0, u0, t + h, duration, r.bounce);
          const double dx = (c.x - a.x) / (2 * h), ddx = (c.x - 2 * b.x + a.x) / (h * h);
          EXPECT_NEAR(b.v, dx, 1e-5 * w) << "bounce " << r.bounce << " t " << t;
          EXPECT_NEAR(ddx + 2 * r.z * w * dx + w * w * b.x, 0, 2e-3 * w * w) << "bounce " << r.bounce << " t " << t;
        }
      }
    }
  }
}

TEST(Spring, MatchesTheTextbookSolutions) {
  const double w = 2 * std::numbers::pi / 0.5, t = 0.1;
  // Critically damped from rest at -1: x = -(1 + w t) e^(-w t).
  EXPECT_NEAR(spring(-1, 0, t, 0.5, 0).x, -(1 + w * t) * std::exp(-w * t), 1e-12);
  // Under-damped from rest at 1, z = 0.5: x = e^(-z w t) (cos wd t + z / sqrt(1 - z^2) sin wd t).
  const double z = 0.5, wd = w * std::sqrt(1 - z * z);
  EXPECT_NEAR(spring(1, 0, t, 0.5, 0.5).x,
              std::exp(-z * w * t) * (std::cos(wd * t) + z / std::sqrt(1 - z * z) * std::sin(wd * t)), 1e-12);
  // Over-damped, z = 2: the slower root dominates late: x ~ C e^(-w (z - g) t).
  const double g = std::sqrt(3.0), r1 = -w * (2 - g), r2 = -w * (2 + g);
  const double c = (w * (2 + g) * 1) / (r1 - r2);
  EXPECT_NEAR(spring(1, 0, t, 0.5, -0.5).x, c * std::exp(r1 * t) + (1 - c) * std::exp(r2 * t), 1e-12);
  EXPECT_DOUBLE_EQ(spring(1, 0, 0.2, 0, 0).x, 0);
}

// settle, t90 and overshoot of each row are what its spring does, to the table's rounding.
TEST(MotionTokens, TableRowsDescribeTheirOwnSpring) {
  ASSERT_EQ(tzo_motion::kTokenCount, 11);
  for (const auto& tok : tzo_motion::kTokens) {
    double t90 = -1, settle = 0, peak = 0;
    for (int i = 0; i <= 200000; i++) {
      const double t = i * 1e-5;
      const double p = 1 + spring(-1, 0, t, tok.duration, tok.bounce).x;
      if (t90 < 0 && p >= 0.9) t90 = t * 1000;
      if (std::fabs(p - 1) > 0.001) settle = t * 1000;
      peak = std::max(peak, p - 1);
    }
    EXPECT_NEAR(settle, tok.settle, 1) << tok.name;
    EXPECT_NEAR(t90, tok.t90, 1) << tok.name;
    EXPECT_NEAR(peak, tok.overshoot, 0.00006) << tok.name;
  }
  EXPECT_STREQ(tzo_motion::kSheetIn.name, "sheet-in");
  EXPECT_STREQ(tzo_motion::kSheetOut.name, "sheet-out");
  EXPECT_EQ(tzo_motion::findToken("morph-open"), &tzo_motion::kTokens[5]);
  EXPECT_EQ(tzo_motion::findToken("Morph-open"), nullptr);
  EXPECT_EQ(tzo_motion::findToken(""), nullptr);
}

PhaseAnim running(float from, float to, bool springMode, float durMs = -1) {
  PhaseAnim a;
  a.spring = springMode;
  a.durMs = durMs;
  a.retarget(from, kBase);
  a.retarget(to, kBase);
  return a;
}

float valueAt(PhaseAnim a, uint64_t ms, bool reduce = false) {
  a.step(kBase + ms * kMs, reduce);
  return a.value;
}

TEST(PhaseAnim, FirstTargetIsTakenAtOnce) {
  PhaseAnim a;
  EXPECT_FALSE(a.step(kBase, false));
  a.retarget(0.7f, kBase);
  EXPECT_TRUE(a.on);
  EXPECT_EQ(a.value, 0.7f);
  EXPECT_EQ(a.velocity, 0);
  EXPECT_FALSE(a.step(kBase + 10 * kMs, false));
  a.retarget(0.7f, kBase + 20 * kMs);  // the same target starts no run
  EXPECT_EQ(a.t0, kBase);
}

TEST(PhaseAnim, RunLengthsOfEveryMode) {
  struct {
    float from, to;
    bool spring, reduce;
    float durMs;
    uint64_t ms;
    float value;
  } cases[] = {
      {0.5f, 1, false, false, -1, 62, 0.748f},  // linear up: a full unit in 250 ms
      {0.5f, 1, false, false, -1, 125, 1},
      {1, 0.5f, false, false, -1, 87, 0.7514f},  // linear down: a full unit in 350 ms
      {1, 0.5f, false, false, -1, 175, 0.5f},
      {0, 1, false, false, 400, 100, 0.25f},  // explicit length, also under reduce motion
      {0, 1, true, true, 400, 100, 0.25f},
      {1, 0, true, false, 0, 0, 0},  // a length of 0 jumps
      {0, 1, true, true, -1, 90, 0.5f},  // reduce motion: a full unit in 180 ms, springs too
      {1, 0.25f, false, true, -1, 90, 0.5f},
      {0, 1, true, true, -1, 135, 0.75f},
  };
  for (const auto& c : cases) {
    PhaseAnim a = running(c.from, c.to, c.spring, c.durMs);
    EXPECT_NEAR(valueAt(a, c.ms, c.reduce), c.value, 1e-4) << c.from << "->" << c.to << " at " << c.ms;
  }
  // Linear runs end exactly at their length.
  PhaseAnim up = running(0.5f, 1, false);
  EXPECT_TRUE(up.step(kBase + 124 * kMs, false));
  EXPECT_FALSE(up.step(kBase + 125 * kMs, false));
  EXPECT_EQ(up.value, 1);
}

TEST(PhaseAnim, SpringsFollowTheSheetTokensAndSettle) {
  PhaseAnim up = running(0, 1, true);
  for (uint64_t ms : {50, 200, 400}) {
    const double want = 1 + spring(-1, 0, ms / 1000.0, 0.5, 0).x;
    EXPECT_NEAR(valueAt(up, ms), want, 1e-6) << ms;
  }
  PhaseAnim down = running(1, 0.2f, true);
  EXPECT_NEAR(valueAt(down, 100), 0.2 + 0.8 * -spring(-1, 0, 0.1, 0.35, 0).x, 1e-6);
  // Settled: value at the target, velocity 0, not moving any more.
  EXPECT_TRUE(up.step(kBase + 700 * kMs, false));
  EXPECT_FALSE(up.step(kBase + 800 * kMs, false));
  EXPECT_EQ(up.value, 1);
  EXPECT_EQ(up.velocity, 0);
}

TEST(PhaseAnim, RetargetingKeepsPositionAndVelocity) {
  PhaseAnim a = running(0, 1, true);
  a.value = 0.6f;
  a.velocity = 2;
  const uint64_t at = kBase + 100 * kMs;
  a.retarget(0.2f, at);
  EXPECT_FLOAT_EQ(a.from, 0.6f);
  EXPECT_FLOAT_EQ(a.startDisp, 0.4f);
  EXPECT_FLOAT_EQ(a.startVel, 2);
  a.step(at, false);
  EXPECT_NEAR(a.value, 0.6f, 1e-6);
  EXPECT_NEAR(a.velocity, 2, 1e-5);
  a.step(at + 2 * kMs, false);
  // Still heading up at first: the new run starts from the old motion, not from rest.
  EXPECT_GT(a.value, 0.6f);
  EXPECT_NEAR(a.value, 0.6 + 2 * 0.002, 0.001);

  // Retargeted just below a fast piece, the spring carries it past the target: held at the end
  // of the range, it is still moving until its velocity has died down.
  PhaseAnim b = running(0, 0.5f, true);
  b.value = 0.9f;
  b.velocity = 5;
  b.retarget(1, at);
  EXPECT_TRUE(b.step(at + 50 * kMs, false));
  EXPECT_EQ(b.value, 1);
  EXPECT_GT(b.velocity, 0);
  EXPECT_FALSE(b.step(at + 900 * kMs, false));
  EXPECT_EQ(b.velocity, 0);
}

TEST(PhaseAnim, AimStartsMaterializingPiecesAtZero) {
  PhaseAnim a;
  aimPhase(a, 0.8f, true, true, -1, kBase);
  EXPECT_TRUE(a.on);
  EXPECT_EQ(a.value, 0);
  EXPECT_EQ(a.target, 0.8f);
  EXPECT_TRUE(a.spring);
  PhaseAnim b;
  aimPhase(b, 0.8f, false, false, 300, kBase);
  EXPECT_EQ(b.value, 0.8f);
  EXPECT_EQ(b.durMs, 300);
  EXPECT_FALSE(b.step(kBase + kMs, false));
  aimPhase(b, 0.2f, true, false, 300, kBase + 10 * kMs);  // on already: materialize does not restart it
  EXPECT_EQ(b.value, 0.8f);
  EXPECT_EQ(b.target, 0.2f);
  EXPECT_NEAR(valueAt(b, 10 + 150), 0.3f, 1e-5);
}

TEST(PhaseAnim, PinOverridesTheAnimation) {
  EXPECT_EQ(pinnedProgress(1.5f, 0.3f), 1);
  EXPECT_EQ(pinnedProgress(0, 0.3f), 0);
  EXPECT_EQ(pinnedProgress(0.5f, 0.3f), 0.5f);
  EXPECT_EQ(pinnedProgress(-1, 0.3f), 0.3f);
}

TEST(MorphProgress, SpringUntilSettleOrLinearUnderReduceMotion) {
  const auto& open = *tzo_motion::findToken("morph-open");
  EXPECT_EQ(tzo_motion::morphProgress(open, -5, false), 0);
  EXPECT_EQ(tzo_motion::morphProgress(open, 0, false), 0);
  EXPECT_NEAR(tzo_motion::morphProgress(open, 100, false), 1 + spring(-1, 0, 0.1, 0.45, 0.2).x, 1e-12);
  EXPECT_EQ(tzo_motion::morphProgress(open, 607, false), 1);
  // A bouncy token overshoots on the way.
  double peak = 0;
  for (int ms = 0; ms < 607; ms++) peak = std::max(peak, tzo_motion::morphProgress(open, ms, false));
  EXPECT_NEAR(peak, 1.0152, 0.0001);
  EXPECT_NEAR(tzo_motion::morphProgress(open, 90, true), 0.5, 1e-12);
  EXPECT_EQ(tzo_motion::morphProgress(open, 180, true), 1);
  EXPECT_EQ(tzo_motion::morphProgress(open, 500, true), 1);
}

TEST(StepPhases, MorphsEndAtTheirTokensSettleTime) {
  Surface s;
  s.morphRow = tzo_motion::findToken("snappy");  // settles in 488 ms
  s.morphStartNs = kBase;
  s.morphFrom = {ShapeSpec{0, 0, 10, 10, 2}};
  EXPECT_TRUE(stepSurfacePhases(s, kBase - 50 * kMs, false));  // waiting to start
  EXPECT_TRUE(stepSurfacePhases(s, kBase + 487 * kMs, false));
  EXPECT_FALSE(stepSurfacePhases(s, kBase + 488 * kMs, false));
  EXPECT_EQ(s.morphRow, nullptr);
  EXPECT_TRUE(s.morphFrom.empty());

  s.morphRow = tzo_motion::findToken("snappy");
  s.morphFrom = {ShapeSpec{}};
  EXPECT_TRUE(stepSurfacePhases(s, kBase + 179 * kMs, true));
  EXPECT_FALSE(stepSurfacePhases(s, kBase + 180 * kMs, true));
  EXPECT_EQ(s.morphRow, nullptr);
}

TEST(StepPhases, EveryPieceKeepsTheFrameLoopGoingWhileItMoves) {
  Surface s;
  s.slabSlots.emplace_back();
  s.fadingSlots.emplace_back();
  s.plateSlots.emplace_back();
  EXPECT_FALSE(stepSurfacePhases(s, kBase, false));

  for (PhaseAnim* a : {&s.surfacePhase, &s.slabSlots[0].phase, &s.fadingSlots[0].phase, &s.plateSlots[0].phase}) {
    a->retarget(0, kBase);
    a->retarget(1, kBase);
    EXPECT_TRUE(stepSurfacePhases(s, kBase + 100 * kMs, false));
    EXPECT_FALSE(stepSurfacePhases(s, kBase + 250 * kMs, false));
    EXPECT_EQ(a->value, 1);
  }

  // A plate fading out moves until its exit has run.
  s.plateSlots[0].exitStartNs = kBase + 1000 * kMs;
  s.plateSlots[0].spec.exitMs = 150;
  EXPECT_TRUE(stepSurfacePhases(s, kBase + 1149 * kMs, false));
  EXPECT_FALSE(stepSurfacePhases(s, kBase + 1150 * kMs, false));
}

TEST(StepPhases, RoomDimmingAndReduceMotionComeFromTheDaemon) {
  PhasesFixture p;
  p.surfaces.push_back(std::make_unique<Surface>());
  p.roomDim.spring = true;
  p.roomDim.retarget(0, kBase);
  p.roomDim.retarget(0.5f, kBase);
  p.spec.reduceMotion = true;
  EXPECT_TRUE(p.step(kBase + 45 * kMs));
  EXPECT_NEAR(p.roomDim.value, 0.25f, 1e-5);  // linear under reduce motion
  EXPECT_FALSE(p.step(kBase + 90 * kMs));
  EXPECT_EQ(p.roomDim.value, 0.5f);
}

}  // namespace

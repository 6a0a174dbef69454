// The material table, its size and dial response, the materialize channels, the tune easing and
// the material uniforms a glass draw receives.
#include "glass/material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "glass/material_uniforms.h"
#include "glass/tune.h"
#include "spec/spec.h"
#include "state/vitrd.h"
#include "steps/apply.h"
#include "steps/step_phases.h"
#include "../motion/phases_fixture.h"

using namespace tzo::vitrd;

namespace {

// Step times are nanoseconds, so 16 * kMs is one 16 ms frame.
constexpr uint64_t kMs = 1000000;

// The five columns as published, fields in the order of Material.
struct Column {
  const char* name;
  Material m;
};
// The values are positional, so the order must follow the declaration of Material. A field added
// or moved there shifts the numbers after it without a compile error.
const Column kColumns[] = {
    {"liquid", {0.25f, 0.14f, 1.3f, 0.3f,  0.6f, 0.016f, 0.5f,  1.5f,   7,     0.02f, 0.6f,
                0,     0.9f,  40,   0.07f, 0.2f, 0.8f,   0.05f, 0.006f, 0.06f, 0.1f,  0.22f}},
    {"clear", {0.25f, 0.06f, 0.6f, 0.1f,  0.6f, 0.016f, 0.5f,  1.6f,   9,     0.025f, 0.75f,
               0.35f, 0.9f,  40,   0.07f, 0.2f, 0.6f,   0.04f, 0.006f, 0.05f, 0.08f,  0.2f}},
    {"panel", {0.6f, 0.4f, 3.4f, 1,     0.4f,  0.012f, 0.4f,  1.2f,   3,     0.02f, 0.35f,
               0,    0.8f, 50,   0.07f, 0.15f, 1,      0.08f, 0.008f, 0.08f, 0.12f, 0.24f}},
    {"thick", {0.85f, 0.3f,  4,  1.2f,  0.35f, 0.014f, 0.4f,  1.2f,  2.5f,  0.02f, 0.32f,
               0,     0.75f, 50, 0.07f, 0.14f, 1,      0.09f, 0.01f, 0.09f, 0.12f, 0.28f}},
    {"window", {1, 0.5f, 3.6f, 1.2f,  0.3f,  0.02f, 0.35f, 1.2f,   2,     0.02f, 0.3f,
                0, 0.7f, 60,   0.05f, 0.12f, 1,     0.1f,  0.014f, 0.07f, 0,     0}},
};

// Valid while Material holds nothing but floats. Another type in it would make this count, and the
// walk in expectSame, wrong.
constexpr int kFields = sizeof(Material) / sizeof(float);
// Views the struct as a float array, which needs sizeRef to stay the first member.
const float* fields(const Material& m) { return &m.sizeRef; }

// The field number in a failure counts from 1 in declaration order. A tol of 0 asks for equal
// values, used where two inputs must take the same path.
void expectSame(const Material& got, const Material& want, float tol, const std::string& what) {
  for (int i = 0; i < kFields; i++)
    EXPECT_NEAR(fields(got)[i], fields(want)[i], tol) << what << " field " << i + 1;
}

// The size (Steam px) whose size scale is s.
float sizeAt(float s) { return 44 * std::exp2(4 * s); }

// Dial 0.5 is neutral and sizeAt undoes sizeScale, so size and dial add nothing here: a sizeRef of
// 0.25 gives 44 * 2^1 = 88 px, and 1 gives 704 px.
TEST(Material, AtTheReferenceSizeAndDialHalfTheColumnHoldsButTheLensBandIsNeverFrostier) {
  for (const Column& c : kColumns) {
    Material want = c.m;
    // The lens band's frost is limited by the frost of the body, so the expected column takes the
    // same limit before the comparison.
    want.edgeFrost = std::min(want.edgeFrost, want.frost);
    expectSame(materialFor(c.name, 0.5f, sizeAt(c.m.sizeRef)), want, 2e-5f, c.name);
  }
  // Liquid's reference is 88 px.
  EXPECT_FLOAT_EQ(sizeScale(88), 0.25f);
}

// Names match exactly: another case, a trailing space or an empty string falls through to the
// window. The sizes lie below, inside and above the responsive range.
TEST(Material, EveryOtherNameIsTheWindow) {
  for (const char* name : {"window", "", "Window", "LIQUID", "none", "dim", "liquid ", "glass"}) {
    for (float size : {10.f, 300.f, 2000.f})
      expectSame(materialFor(name, 0.3f, size), materialFor("window", 0.3f, size), 0, name);
  }
}

// Size scale runs from 0 at 44 px to 1 at 704 px and is clamped there. NaN has to land on the
// small end instead of spreading into the fields.
TEST(Material, SizesBelow44AndAbove704RespondAsThoseSizes) {
  for (const Column& c : kColumns) {
    expectSame(materialFor(c.name, 0.7f, 10), materialFor(c.name, 0.7f, 44), 0, c.name);
    expectSame(materialFor(c.name, 0.7f, 4000), materialFor(c.name, 0.7f, 704), 0, c.name);
    expectSame(materialFor(c.name, 0.7f, NAN), materialFor(c.name, 0.7f, 44), 0, c.name);
  }
}

TEST(Material, SizeResponseAtTheLargestPiece) {
  // "liquid" at 704 px: c = 0.75.
  const Material m = materialFor("liquid", 0.5f, 704);
  // c is the size scale less the column's sizeRef, 1 - 0.25. The lens weakens as a piece grows: 7
  // * 0.5875 = 4.1125.
  EXPECT_NEAR(m.lens, 7 * (1 - 0.55f * 0.75f), 1e-5);
  EXPECT_NEAR(m.spec, 0.9f * (1 - 0.25f * 0.75f), 1e-5);
  // Dark and occ grow by half of c: 1 + 0.5 * 0.75 = 1.375. The cast shadow grows by 0.6 c, giving
  // 1.45.
  EXPECT_NEAR(m.dark, 0.05f * 1.375f, 1e-6);
  EXPECT_NEAR(m.occ, 0.06f * 1.375f, 1e-6);
  EXPECT_NEAR(m.castShadow, 0.22f * 1.45f, 1e-6);
  // Tint and frost take an added amount where the others are multiplied: 0.12 * 0.75 = 0.09 for
  // tint and 0.8 * 0.75 = 0.6 for frost.
  EXPECT_NEAR(m.tint, std::min(0.14f + 0.09f, 0.9f), 1e-6);
  EXPECT_NEAR(m.frost, 1.3f + 0.6f, 1e-5);
  // A piece far below the reference hits the clamps: "window" at 44 px has c = -1.
  const Material w = materialFor("window", 0.5f, 44);
  // With c negative the signs turn round: the lens gains 0.55 and spec 0.25, while dark loses
  // half.
  EXPECT_NEAR(w.lens, 2 * 1.55f, 1e-5);
  EXPECT_NEAR(w.spec, 0.7f * 1.25f, 1e-5);
  EXPECT_NEAR(w.dark, 0.1f * 0.5f, 1e-6);
  // Zero comes from the window's own column, whose castShadow is 0, whatever the size factor.
  EXPECT_NEAR(w.castShadow, 0, 1e-6);
}

TEST(Material, DialOnClear) {
  for (float size : {10.f, 88.f, 200.f, 352.f, 704.f}) {
    const float c = sizeScale(size) - 0.25f;
    // Dial 1 adds 1 to the frost the size gives. At 10 px, taken as 44, c is -0.25 and frost is
    // 0.6 - 0.2 + 1 = 1.4.
    EXPECT_NEAR(materialFor("clear", 1, size).frost, std::max(0.6f + 0.8f * c, 0.f) + 1, 1e-5) << size;
    // Dial 0 leaves no frost while 0.6 + 0.8 c stays at or below 1 (up to 352 px).
    if (0.6f + 0.8f * c <= 1) {
      // Dial 0 takes 1 away and the result stops at 0. At 704 px the base is 0.6 + 0.8 * 0.75 =
      // 1.2, so the guard leaves that size out.
      EXPECT_EQ(materialFor("clear", 0, size).frost, 0) << size;
    }
    // The dial is clamped to 0..1.
    expectSame(materialFor("clear", 7, size), materialFor("clear", 1, size), 0, "dial 7");
    expectSame(materialFor("clear", -2, size), materialFor("clear", 0, size), 0, "dial -2");
  }
  // At dial 1 tint grows by 1.3 and band compression by 0.7.
  const Material m = materialFor("clear", 1, 88);
  // 88 px is clear's reference size, so c is 0 and the dial alone moves these values.
  EXPECT_NEAR(m.tint, 1.3f * 0.06f, 1e-6);
  EXPECT_NEAR(m.bandK, 0.75f * 0.7f, 1e-6);
  EXPECT_LE(m.edgeFrost, m.frost);
}

// Progress becomes staggered channels. The rows fit light as p / 0.6 and alpha as p / 0.3, both
// stopping at 1: p = 0.15 gives 0.25 and 0.5, while frost, tone, shade and shadow have not begun.
TEST(Phased, ProgressHalfWithAndWithoutReduceMotion) {
  struct Case {
    bool reduce;
    float p;
    Phased want;
  };
  // Reduce motion holds the six material channels at their end and fades alpha alone, equal to p.
  // Progress outside 0..1 is clamped, and NaN counts as 0.
  const Case cases[] = {
      {true, 0.5f, {1, 1, 1, 1, 1, 1, 0.5f}},
      {false, 0.5f, {0.833333f, 0.714286f, 0.416667f, 0.416667f, 0.322581f, 0.166667f, 1}},
      {false, 0, {0, 0, 0, 0, 0, 0, 0}},
      {false, 1, {1, 1, 1, 1, 1, 1, 1}},
      {false, 0.15f, {0.25f, 0.214286f, 0, 0, 0, 0, 0.5f}},
      {false, 3, {1, 1, 1, 1, 1, 1, 1}},
      {false, NAN, {0, 0, 0, 0, 0, 0, 0}},
      {true, -1, {1, 1, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    const Phased g = phaseMap(c.reduce, c.p);
    // The channel number in a failure is the index in this list, from 0 for light to 6 for alpha.
    const float got[] = {g.light, g.refract, g.frost, g.tone, g.shade, g.shadow, g.alpha};
    const float want[] = {c.want.light, c.want.refract, c.want.frost, c.want.tone,
                          c.want.shade, c.want.shadow,  c.want.alpha};
    for (int i = 0; i < 7; i++)
      EXPECT_NEAR(got[i], want[i], 1e-5) << "p " << c.p << " reduce " << c.reduce << " channel " << i;
  }
}

// Holds what easeTune carries from one call to the next. The step returns true while a value is
// still short of its target, which tells the caller to draw again.
struct TuneFixture {
  Tune tune;
  bool inited = false;
  uint64_t last = 0;
  Spec spec;
  bool step(uint64_t now) { return easeTune(tune, inited, last, spec, now); }
};

TEST(TuneEasing, FirstStepSnapsThenChangesEase) {
  TuneFixture f;
  f.spec.frost = 2;
  f.spec.dial = 3;  // clamped
  // False, because a snap leaves nothing to ease.
  EXPECT_FALSE(f.step(100 * kMs));
  EXPECT_TRUE(f.inited);
  EXPECT_EQ(f.tune.frost, 2);
  EXPECT_EQ(f.tune.dial, 1);

  // A change below 0.001 lands at once.
  f.spec.frost = 2 - 0.0009f;
  EXPECT_FALSE(f.step(116 * kMs));
  EXPECT_EQ(f.tune.frost, f.spec.frost);

  // A change of 1 covers 1 - exp(-0.4) of the way in a 16 ms frame.
  f.spec.refract = 2;
  // The time constant is 40 ms: 16 / 40 = 0.4, so refract goes from 1 to about 1.33.
  EXPECT_TRUE(f.step(132 * kMs));
  EXPECT_NEAR(f.tune.refract, 1 + (1 - std::exp(-0.4f)), 1e-4);

  // A gap of a second moves as far as 0.1 s would.
  f.spec.light = 0;
  // The step is capped at 100 ms, and 100 / 40 = 2.5, leaving about 0.08 of the old light. Without
  // the cap a stall would make the change jump.
  EXPECT_TRUE(f.step(1132 * kMs));
  EXPECT_NEAR(f.tune.light, std::exp(-2.5f), 1e-4);

  // The clock not advancing moves nothing.
  const float before = f.tune.light;
  // Still true although nothing moved: light has not reached 0, and the loop must keep drawing.
  EXPECT_TRUE(f.step(1132 * kMs));
  EXPECT_EQ(f.tune.light, before);

  // Reduce motion takes every target at once.
  f.spec.reduceMotion = true;
  EXPECT_FALSE(f.step(1148 * kMs));
  EXPECT_EQ(f.tune.light, 0);
  EXPECT_EQ(f.tune.refract, 2);
}

TEST(TuneEasing, HueNormalisedAndKeptWhenTheSpecDropsIt) {
  const float blue[3] = {0, 0, 1};
  float h[3];
  // The colour is divided by its luminance, so a hue shifts colour without changing brightness. A
  // channel stops at 4, or pure blue would come out near 13.9.
  normaliseHue(blue, h);
  EXPECT_NEAR(h[0], 0, 1e-6);
  EXPECT_NEAR(h[1], 0, 1e-6);
  EXPECT_NEAR(h[2], 4, 1e-5);  // 1 / 0.0722 = 13.9, capped
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  normaliseHue(grey, h);
  // Grey has equal channels, so dividing by its luminance gives 1 whatever its level.
  for (float c : h) EXPECT_NEAR(c, 1, 1e-5);
  const float black[3] = {0, 0, 0};
  // Black has no luminance to divide by and must give 0, not NaN.
  normaliseHue(black, h);
  for (float c : h) EXPECT_EQ(c, 0);

  TuneFixture f;
  f.spec.hue = {true, 0, 0, 1, 1};
  f.spec.hueK = 0.8f;
  f.step(10 * kMs);
  EXPECT_NEAR(f.tune.hue[2], 4, 1e-5);
  EXPECT_NEAR(f.tune.hueK, 0.8f, 1e-6);
  // Without a hue the colour stays while hueK eases to 0.
  f.spec.hue = Color{};
  // The spec's hueK is still 0.8; the missing hue is what makes the target 0. Keeping the old
  // colour lets the tint fade out instead of changing colour on the way.
  EXPECT_TRUE(f.step(26 * kMs));
  EXPECT_NEAR(f.tune.hue[2], 4, 1e-5);
  EXPECT_LT(f.tune.hueK, 0.8f);
  EXPECT_GT(f.tune.hueK, 0);
}

TEST(TuneEasing, ThePhaseStepperKeepsTheLoopDrawingWhileTheTuneMoves) {
  PhasesFixture p;
  p.spec.frost = 2;
  EXPECT_FALSE(p.step(10 * kMs));
  // Snapping before a spec arrives would use up the first step on defaults, and the real values
  // would then ease in visibly.
  EXPECT_FALSE(p.tuneInited);  // no spec yet: nothing to snap to
  p.specSeen = true;
  EXPECT_FALSE(p.step(20 * kMs));
  EXPECT_EQ(p.tune.frost, 2);
  p.spec.frost = 1;
  EXPECT_TRUE(p.step(36 * kMs));
  uint64_t now = 36 * kMs;
  // After n frames exp(-0.4 n) of the change is left, which falls under the 0.001 landing
  // threshold at the 18th frame, well inside the limit of 30.
  int frames = 0;
  while (p.step(now += 16 * kMs)) frames++;
  EXPECT_EQ(p.tune.frost, 1);
  EXPECT_LT(frames, 30);
}

// A spec of no surfaces: applying it touches no overlay, so the link needs no runtime.
TEST(RoomDimming, TheFirstValueAtOnceThenASpringToTheNext) {
  PhasesFixture p;
  Options opt;
  std::set<std::string> keyRefused;
  std::vector<tzo::Retired> retired;
  tzo::Gfx gfx;
  OverlayLife life;
  PendingChange pending;
  const SurfaceLink link{gfx, nullptr, nullptr, life};
  // The parts refer to the fixture's own state, so what applySpec starts is what p.step later
  // advances.
  const SpecParts parts{opt, p.spec, p.specSeen, keyRefused, p.surfaces, retired, p.roomDim, link, pending};
  EXPECT_EQ(roomDimValue(p.roomDim), -1);  // none before the first spec
  Spec s;
  s.roomDim = 0.4f;
  applySpec(parts, s);
  EXPECT_EQ(roomDimValue(p.roomDim), 0.4f);
  EXPECT_TRUE(pending.redraw);
  s.roomDim = 0.8f;
  applySpec(parts, s);
  // The spring starts from the value on show, so the new target causes no jump.
  EXPECT_EQ(roomDimValue(p.roomDim), 0.4f);
  EXPECT_TRUE(p.roomDim.spring);
  EXPECT_LT(p.roomDim.durMs, 0);
  // applySpec takes no time argument and stamps the start itself, so the steps below must be
  // offset from t0.
  const uint64_t t0 = p.roomDim.t0;
  EXPECT_TRUE(p.step(t0 + 100 * kMs));
  const float mid = roomDimValue(p.roomDim);
  EXPECT_GT(mid, 0.4f);
  EXPECT_LT(mid, 0.8f);
  uint64_t now = t0 + 100 * kMs;
  // Stops when the spring reports rest, or at 2 s if it has not. The exact comparison below needs
  // it to land on the target itself.
  while (p.step(now += 16 * kMs) && now < t0 + 2000 * kMs) {
  }
  EXPECT_EQ(roomDimValue(p.roomDim), 0.8f);
}

// Size 300 at the neutral dial, with 150 as half of that size. The other inputs keep their
// defaults until a test sets them.
MaterialInputs inputs(const char* name) {
  MaterialInputs in;
  in.material = materialFor(name, 0.5f, 300);
  in.minHalfSide = 150;
  return in;
}

TEST(MaterialUniforms, FrostNeverAboveSixWhateverTheTune) {
  MaterialInputs in;
  in.material = materialFor("thick", 1, 4000);
  // Thick's frost of 4 doubled is already 8, so the cap must act. It comes before the phase
  // factor, hence 6 * phased.frost.
  in.tune.frost = 2;
  in.phased = phaseMap(false, 0.6f);
  const MaterialUniforms u = materialUniforms(in);
  EXPECT_NEAR(u.frost, 6 * in.phased.frost, 1e-5);
  EXPECT_LE(u.edgeFrost, 6 * in.phased.frost);
  in.phased = Phased{};
  EXPECT_EQ(materialUniforms(in).frost, 6);
}

TEST(MaterialUniforms, ValuesFromMaterialPhaseLookAndTune) {
  // Material lengths are in metres and the shader wants Steam pixels, so the expected lengths are
  // divided by F.
  const float F = kDefaultMetresPerSteamPx;
  MaterialInputs in = inputs("clear");
  in.tune.refract = 0.5f;
  in.tune.light = 0.5f;
  in.tune.hueK = 0.5f;
  in.phased = phaseMap(false, 0.5f);
  const Material& m = in.material;
  const Phased& ph = in.phased;
  MaterialUniforms u = materialUniforms(in);
  EXPECT_NEAR(u.bezel, m.bezel / F, 1e-3);
  // The lens is held in degrees; 0.0174533 is pi / 180. Dispersion follows the refract tune too
  // but takes no phase.
  EXPECT_NEAR(u.lens, m.lens * 0.5f * ph.refract * 0.0174533f, 1e-6);
  EXPECT_NEAR(u.disp, m.disp * 0.5f, 1e-7);
  EXPECT_NEAR(u.tintA, std::min(m.tint + 0.1f, 0.95f) * ph.tone, 1e-6);
  // Neutral band compression is 1, so the phase blends from 1 to the material's value; plain
  // scaling would start from 0.
  EXPECT_NEAR(u.bandK, 1 + (m.bandK - 1) * ph.tone, 1e-6);
  EXPECT_NEAR(u.dim, m.dim * ph.tone, 1e-6);
  EXPECT_NEAR(u.spec, 0.5f * m.spec * ph.light, 1e-6);
  EXPECT_NEAR(u.fres, 0.5f * m.fres * ph.light, 1e-6);
  EXPECT_NEAR(u.sheen, 0.5f * m.sheen * ph.tone, 1e-6);
  EXPECT_NEAR(u.dark, m.dark * ph.shade, 1e-7);
  EXPECT_NEAR(u.darkW, m.darkW / F, 1e-3);
  EXPECT_NEAR(u.shadow, m.shadow * ph.shadow, 1e-7);
  EXPECT_NEAR(u.shadowW, 0.006f / F, 1e-3);
  EXPECT_NEAR(u.shadowY, 0.003f / F, 1e-3);
  EXPECT_EQ(u.alpha, ph.alpha);
  EXPECT_EQ(u.bandMid, 0.314f);
  EXPECT_EQ(u.feather, 8);
  EXPECT_EQ(u.hue[3], 0.5f);

  // The bezel never exceeds the smallest half side, nor falls below 1 px; dark bands stay 2 px wide.
  in.minHalfSide = 10;
  EXPECT_EQ(materialUniforms(in).bezel, 10);
  in.minHalfSide = 0.2f;
  // The floor of 1 px wins over the half side of 0.2.
  EXPECT_EQ(materialUniforms(in).bezel, 1);
  in.metresPerPx = 1;  // a huge pixel
  EXPECT_EQ(materialUniforms(in).darkW, 2);
  // Without a positive metres per pixel the default applies.
  in.metresPerPx = 0;
  in.minHalfSide = 150;
  EXPECT_NEAR(materialUniforms(in).shadowW, 0.006f / F, 1e-3);
  // NaN fails a test for being positive just as 0 does, and must not reach the divisions.
  in.metresPerPx = NAN;
  EXPECT_NEAR(materialUniforms(in).shadowW, 0.006f / F, 1e-3);
}

// The two dimmings combine by the light they let through: clear at 0.5 gives 1 - 0.65 * 0.5 =
// 0.675. Glass that samples a cover keeps its material's dim alone, -1 means no room dimming, and
// full dimming stops at 0.9.
TEST(MaterialUniforms, RoomDimmingDarkensOnlyWhatSeesTheRoom) {
  struct Case {
    const char* name;
    float roomDim;
    bool samplesCover;
    float dim;
  };
  const Case cases[] = {
      {"liquid", -1, false, 0},
      {"liquid", 0.5f, false, 0.5f},
      {"liquid", 0.5f, true, 0},
      {"liquid", 1, false, 0.9f},
      {"clear", 0.5f, false, 1 - 0.65f * 0.5f},
      {"clear", 0.5f, true, 0.35f},
      {"clear", 0, false, 0.35f},
  };
  for (const Case& c : cases) {
    MaterialInputs in = inputs(c.name);
    in.roomDim = c.roomDim;
    in.samplesCover = c.samplesCover;
    EXPECT_NEAR(materialUniforms(in).dim, c.dim, 1e-6) << c.name << " " << c.roomDim << " " << c.samplesCover;
  }
  PhaseAnim a;
  EXPECT_EQ(roomDimValue(a), -1);
  a.start(0.4f, 1);
  EXPECT_EQ(roomDimValue(a), 0.4f);
}

TEST(MaterialUniforms, LookTintFillOccluderFlatAndShadowOverride) {
  MaterialInputs in = inputs("panel");
  in.tune.light = 0.3f;
  in.phased = phaseMap(false, 0.5f);
  const float tone = in.phased.tone;

  in.look.tinted = true;
  in.look.tint[0] = 1;
  in.look.tint[1] = 0.5f;
  in.look.tintK = 2;
  MaterialUniforms u = materialUniforms(in);
  EXPECT_NEAR(u.tintC[0], 1, 1e-6);
  EXPECT_NEAR(u.tintC[1], 0.214041f, 1e-5);  // sRGB 0.5 decoded
  EXPECT_NEAR(u.tintC[2], 0, 1e-7);
  // Tone is 0.416667 at p = 0.5, so the expected strength is 0.375.
  EXPECT_NEAR(u.tintC[3], 0.9f * tone, 1e-6);
  in.look.tintK = 0;
  EXPECT_EQ(materialUniforms(in).tintC[3], 0);
  // The tinted flag decides, so a leftover tintK of 1 has no effect.
  in.look.tinted = false;
  in.look.tintK = 1;
  EXPECT_EQ(materialUniforms(in).tintC[3], 0);

  in.look.filled = true;
  in.look.fill[2] = 0.5f;
  in.look.fillA = 0.6f;
  u = materialUniforms(in);
  EXPECT_EQ(u.fillC[2], 0.5f);  // stays sRGB
  EXPECT_NEAR(u.fillC[3], 0.6f * tone, 1e-6);
  in.look.flat = true;
  u = materialUniforms(in);
  EXPECT_EQ(u.fillC[3], 0.6f);  // a flat plate's fill is not phased
  EXPECT_EQ(u.flat, 1);
  in.look.filled = false;
  // A flat plate without a fill still gets an alpha of 0.3, where ordinary unfilled glass gets 0.
  EXPECT_EQ(materialUniforms(in).fillC[3], 0.3f);
  in.look.flat = false;
  EXPECT_EQ(materialUniforms(in).fillC[3], 0);

  in.look.shadow = 0.5f;
  EXPECT_NEAR(materialUniforms(in).shadow, 0.5f * in.phased.shadow, 1e-7);
  // Zero is a real override that removes the shadow, not a sign that none was set.
  in.look.shadow = 0;
  EXPECT_EQ(materialUniforms(in).shadow, 0);
  // Being an occluder beats the shadow override, so 0.5 still gives no shadow.
  in.look.occluder = true;
  in.look.shadow = 0.5f;
  u = materialUniforms(in);
  EXPECT_EQ(u.shadow, 0);
  EXPECT_EQ(u.occl, 1);
  // The occluder ignores the tune's light.
  EXPECT_NEAR(u.spec, in.material.spec * in.phased.light, 1e-6);
}

// The limit is half the shorter side, 40 / 2 = 20. A huge finite radius is clamped to it, while an
// infinite, NaN or negative radius, or a side that is 0 or NaN, gives 0.
TEST(MaterialUniforms, RadiiReachTheShaderClamped) {
  struct Case {
    float w, h, r, want;
  };
  const Case cases[] = {{100, 40, 10, 10},      {100, 40, 30, 20},    {100, 40, -5, 0}, {100, 40, NAN, 0},
                        {100, 40, INFINITY, 0}, {100, 40, 1e30f, 20}, {0, 40, 5, 0},    {NAN, 40, 5, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(clampedRadius(c.w, c.h, c.r), c.want) << c.w << " " << c.h << " " << c.r;
}

}  // namespace

/*
 * Folds a piece's material, phase channels, look and tune into the numbers the glass shader takes,
 * then uploads them by uniform name. The two steps are separate: materialUniforms is plain
 * arithmetic without GL, and setMaterialUniforms sends its result unchanged. Widths in metres
 * become Steam px through one divisor, and caps are applied before the phase factor, so a fade
 * starts from the capped value.
 */
#include "glass/material_uniforms.h"

#include <algorithm>
#include <cmath>

#include "motion/phase_anim.h"

namespace tzo::vitrd {

namespace {

float srgbDecode(float c) {
  c = std::clamp(c, 0.f, 1.f);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

// The result is used as a divisor in materialUniforms, so zero, negative, NaN and infinite scales
// must not get through.
float materialMetresPerPx(float metresPerSteamPx) {
  return metresPerSteamPx > 0 && std::isfinite(metresPerSteamPx) ? metresPerSteamPx
                                                                 : kDefaultMetresPerSteamPx;
}

// The -1 matters: materialUniforms applies room dimming only for values of 0 and up.
float roomDimValue(const PhaseAnim& roomDim) { return roomDim.on ? roomDim.value : -1; }

// A 100 x 40 shape with radius 30 gets 20; a shape with a side of 0 or less gets 0.
float clampedRadius(float w, float h, float r) {
  if (!std::isfinite(r) || !(r > 0)) return 0;
  const float half = std::min(w, h) / 2;
  return half > 0 ? std::min(r, half) : 0;
}

MaterialUniforms materialUniforms(const MaterialInputs& in) {
  const Material& m = in.material;
  const Phased& ph = in.phased;
  const Look& look = in.look;
  const Tune& tune = in.tune;
  const float F = materialMetresPerPx(in.metresPerPx);
  const float lk = look.occluder ? 1 : tune.light;

  MaterialUniforms u{};
  // The floor of 1 px is applied last, so it wins even when minHalfSide is 0. A 0.01 m bezel at
  // the default scale is about 19.6 px, cut to 12 when the smallest half side is 12.
  u.bezel = std::max(1.f, std::min(in.minHalfSide, m.bezel / F));
  u.thick = m.thick;
  u.lensThick = m.lensThick;
  // The last factor turns degrees into radians.
  u.lens = m.lens * tune.refract * ph.refract * 0.0174533f;
  u.disp = m.disp * tune.refract;
  // Frost 4 with tune 2 is 8, capped to 6; at half phase that gives 3.
  u.frost = std::min(m.frost * tune.frost, 6.f) * ph.frost;
  u.edgeFrost = std::min(m.edgeFrost * tune.frost, 6.f) * ph.frost;
  u.edgeClear = m.edgeClear;
  u.tintA = std::min(m.tint + 0.2f * tune.hueK, 0.95f) * ph.tone;
  for (int i = 0; i < 3; i++) u.hue[i] = tune.hue[i];
  u.hue[3] = tune.hueK;
  u.bandMid = 0.314f;
  // Runs from 1 (full luminance swing) at tone 0 to the material's share at tone 1: 0.4 at tone
  // 0.5 gives 0.7.
  u.bandK = 1 + (m.bandK - 1) * ph.tone;
  // The room dimming darkens what shows the room directly; a piece over a cover sees it dimmed already.
  float keep = 1 - m.dim * ph.tone;
  // The kept shares multiply, so the two dimmings never add up past 1: material dim 0.2 and room
  // dim 0.5 keep 0.8 x 0.5 = 0.4, hence dim 0.6.
  if (!in.samplesCover && in.roomDim >= 0) keep *= 1 - std::min(in.roomDim, 0.9f);
  u.dim = 1 - keep;
  u.spec = lk * m.spec * ph.light;
  u.gloss = m.gloss;
  u.fill = m.fill;
  u.fres = lk * m.fres * ph.light;
  u.sheen = lk * m.sheen * ph.tone;
  u.dark = m.dark * ph.shade;
  u.darkW = std::max(m.darkW / F, 2.f);
  u.occ = m.occ * ph.shade;
  // An override of 0 counts and removes the shadow; only a negative one falls back to the
  // material.
  u.shadow = look.occluder ? 0 : (look.shadow >= 0 ? look.shadow : m.shadow) * ph.shadow;
  u.shadowW = 0.006f / F;
  u.shadowY = 0.003f / F;
  u.alpha = ph.alpha;
  if (look.tinted && look.tintK > 0) {
    for (int i = 0; i < 3; i++) u.tintC[i] = srgbDecode(look.tint[i]);
    u.tintC[3] = std::min(look.tintK, 0.9f) * ph.tone;
  }
  if (look.filled) {
    // Passed on still sRGB-encoded, unlike tintC, which is decoded to linear above.
    for (int i = 0; i < 3; i++) u.fillC[i] = look.fill[i];
    u.fillC[3] = look.flat ? look.fillA : look.fillA * ph.tone;
  } else {
    // A flat piece without a fill gets black at 0.3, the colour being left zero by the
    // initialiser.
    u.fillC[3] = look.flat ? 0.3f : 0;
  }
  u.occl = look.occluder ? 1 : 0;
  u.flat = look.flat ? 1 : 0;
  u.feather = 8;
  return u;
}

// glUniform calls write to the program in use, not to the one named here. A float added to
// MaterialUniforms also needs a row in this table to reach the shader.
void setMaterialUniforms(Program& glass, const MaterialUniforms& u) {
  const struct {
    const char* name;
    float value;
  } floats[] = {{"uBezel", u.bezel},         {"uThick", u.thick},
                {"uLensThick", u.lensThick}, {"uLens", u.lens},
                {"uDisp", u.disp},           {"uFrost", u.frost},
                {"uEdgeFrost", u.edgeFrost}, {"uEdgeClear", u.edgeClear},
                {"uTintA", u.tintA},         {"uBandMid", u.bandMid},
                {"uBandK", u.bandK},         {"uDim", u.dim},
                {"uSpec", u.spec},           {"uGloss", u.gloss},
                {"uFill", u.fill},           {"uFres", u.fres},
                {"uSheen", u.sheen},         {"uDark", u.dark},
                {"uDarkW", u.darkW},         {"uOcc", u.occ},
                {"uShadow", u.shadow},       {"uShadowW", u.shadowW},
                {"uShadowY", u.shadowY},     {"uAlpha", u.alpha},
                {"uFeather", u.feather}};
  for (const auto& f : floats) glUniform1f(glass.loc(f.name), f.value);
  glUniform4fv(glass.loc("uHue"), 1, u.hue);
  glUniform4fv(glass.loc("uTintC"), 1, u.tintC);
  glUniform4fv(glass.loc("uFillC"), 1, u.fillC);
  glUniform1i(glass.loc("uOccl"), u.occl);
  glUniform1i(glass.loc("uFlat"), u.flat);
}

}  // namespace tzo::vitrd

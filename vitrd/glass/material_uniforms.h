// The material uniforms of one glass draw: computed from a piece's material, materialize channels
// and look, the eased tune and the room dimming, then set on the glass program.
#pragma once

#include "glass/material.h"
#include "glass/tune.h"
#include "program.h"

namespace tzo::vitrd {

// Metres per Steam pixel used while the main surface has no positive value of its own.
constexpr float kDefaultMetresPerSteamPx = 0.0005104167f;

// `metresPerSteamPx` when it is a positive number, else the default.
float materialMetresPerPx(float metresPerSteamPx);

// The room-dimming value as the draws use it: the animation's value once it is on, else -1.
struct PhaseAnim;
float roomDimValue(const PhaseAnim& roomDim);

// A shape's corner radius as the shader may receive it: 0..min(w, h) / 2, 0 when not finite.
float clampedRadius(float w, float h, float r);

// Everything one draw's material uniforms depend on.
struct MaterialInputs {
  Material material{};
  Phased phased;
  Look look;
  Tune tune;                                     // the eased tune
  float roomDim = -1;                            // roomDimValue(); below 0: none yet
  bool samplesCover = false;                     // the piece samples a cover behind it (uUnder)
  float metresPerPx = kDefaultMetresPerSteamPx;  // materialMetresPerPx() of the main surface
  float minHalfSide = 0;                         // the smallest half side over the piece's shapes, Steam px
};

// The values of the material group, as the shader receives them (widths in Steam px).
struct MaterialUniforms {
  float bezel, thick, lensThick, lens, disp, frost, edgeFrost, edgeClear, tintA;
  float hue[4];
  float bandMid, bandK, dim, spec, gloss, fill, fres, sheen, dark, darkW, occ;
  float shadow, shadowW, shadowY, alpha;
  float tintC[4];
  float fillC[4];
  int occl, flat;
  float feather;
};

MaterialUniforms materialUniforms(const MaterialInputs& in);

// Sets every uniform of the material group (uBezel .. uFeather) on `glass`, which must be in use.
void setMaterialUniforms(Program& glass, const MaterialUniforms& u);

}  // namespace tzo::vitrd

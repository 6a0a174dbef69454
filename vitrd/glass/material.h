// Glass materials: the five named parameter sets, their response to a piece's size and to the
// wearer's dial, the materialize channels a progress maps to, and the per-piece look.
#pragma once

#include <string>

namespace tzo::vitrd {

// One material's parameters. Lengths are metres on the surface (the shader gets Steam pixels).
struct Material {
  float sizeRef;     // size scale (0..1) at which the table values hold unchanged
  float tint;        // mix of the frosted room toward a neutral of the band luminance
  float frost;       // interior frost, room-map mip level
  float edgeFrost;   // lens-band frost, mip level
  float edgeClear;   // how much the lens band drops tint and tone compression, 0..1
  float bezel;       // lens band width, m
  float thick;       // highlight normal's slope scale
  float lensThick;   // refraction's slope scale
  float lens;        // ray deviation at the rim, degrees
  float disp;        // red bends (1 - disp), blue (1 + disp) times the deviation
  float bandK;       // share of the room's luminance swing kept
  float dim;         // backdrop dimming, 0..1
  float spec;        // key specular strength
  float gloss;       // key specular exponent
  float fill;        // transmitted highlight, fraction of the key
  float fres;        // Fresnel reflection of the room
  float sheen;       // top-down sheen
  float dark;        // darkened band inside the edge
  float darkW;       // its width, m
  float occ;         // occlusion inside the lower edge
  float shadow;      // contact shadow outside the shape, alpha
  float castShadow;  // shadow a slab of this material casts on the cover behind it
};

// The table column of a name: "liquid", "clear", "panel", "thick"; every other name "window".
const Material& materialNamed(const std::string& name);

// The size scale of a piece: 0 at 44 Steam px and below, 1 at 704 px and above.
float sizeScale(float sizePx);

// The material of `name` for a piece whose size (its smaller side; for a cover the smallest side
// over its shapes) is `sizePx` Steam px, at `dial` (clamped to 0..1; 0.5 is neutral).
Material materialFor(const std::string& name, float dial, float sizePx);

// Multipliers of the uniform groups by materialize progress, each 0..1.
struct Phased {
  float light = 1;    // specular and Fresnel
  float refract = 1;  // lens deviation
  float frost = 1;    // both frost levels
  float tone = 1;     // tint, band compression, dimming, sheen, colour tint, fill
  float shade = 1;    // edge darkening and occlusion
  float shadow = 1;   // contact and cast shadows
  float alpha = 1;    // coverage
};

// Light first, then refraction, frost and tone, shade, shadow; coverage fades in early. With
// reduce motion every channel is 1 but alpha, which is the progress: a plain fade.
Phased phaseMap(bool reduceMotion, float progress);

// How one piece looks besides its material.
struct Look {
  bool tinted = false;
  float tint[3] = {0, 0, 0};  // sRGB-encoded 0..1
  float tintK = 0;            // only above 0 tints
  bool filled = false;
  float fill[3] = {0, 0, 0};  // sRGB-encoded 0..1
  float fillA = 0;
  bool occluder = false;  // brightness x 0.55, no light, no contact shadow
  bool flat = false;      // the flat "dim" mode: only the fill, feathered inside the edge
  float shadow = -1;      // contact-shadow override; below 0: the material's own
};

}  // namespace tzo::vitrd

// The wearer's tune (the spec's dial, refraction, frost, light and glass colour), eased toward the
// spec's values over about 40 ms so that a change never jumps.
#pragma once

#include <cstdint>

namespace tzo::vitrd {

struct Spec;

struct Tune {
  float dial = 0.5f, refract = 1, frost = 1, light = 1, hueK = 0;
  float hue[3] = {0, 0, 0};  // linear RGB scaled to luminance 1, no channel above 4
};

// An sRGB-encoded colour as a glass colour: linear, divided by its luminance (at least 0.001),
// scaled down so that no channel exceeds 4.
void normaliseHue(const float srgb[3], float out[3]);

// One easing step at `now` (monotonic ns) toward the spec's tune. The first step, and every step
// under reduce motion, takes the targets at once and sets `inited`. `lastNs` holds the previous
// step's time. True while any value is still moving.
bool easeTune(Tune& tune, bool& inited, uint64_t& lastNs, const Spec& spec, uint64_t now);

}  // namespace tzo::vitrd

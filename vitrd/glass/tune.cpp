/*
 * Eases the tune toward the spec by elapsed time, so its speed does not depend on how often it is
 * called. easeTune builds a target, then moves each value on its own through ease. The caller owns
 * the tune, `inited` and `lastNs`, and must hand the same ones back at each step.
 */
#include "glass/tune.h"

#include <algorithm>
#include <cmath>

#include "spec/spec.h"

namespace tzo::vitrd {

namespace {

float srgbDecode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Moves `value` toward `target` by (1 - u) of the distance; one that is within 0.001 lands.
bool ease(float& value, float target, float u) {
  // A non-finite value lands at once, as easing could never bring it back.
  if (std::fabs(target - value) < 0.001f || !std::isfinite(value)) {
    value = target;
    return false;
  }
  value += (target - value) * (1 - u);
  return true;
}

}  // namespace

void normaliseHue(const float srgb[3], float out[3]) {
  float lin[3];
  for (int i = 0; i < 3; i++) lin[i] = srgbDecode(std::clamp(srgb[i], 0.f, 1.f));
  const float lum = std::max(0.2126f * lin[0] + 0.7152f * lin[1] + 0.0722f * lin[2], 0.001f);
  float top = 0;
  for (int i = 0; i < 3; i++) {
    out[i] = lin[i] / lum;
    top = std::max(top, out[i]);
  }
  // Scaling all three keeps the hue but lowers luminance: pure blue reaches about 13.9 and is cut
  // to 4.
  if (top > 4)
    for (int i = 0; i < 3; i++) out[i] *= 4 / top;
}

bool easeTune(Tune& tune, bool& inited, uint64_t& lastNs, const Spec& spec, uint64_t now) {
  Tune target = tune;  // without a hue, the colour stays
  target.dial = std::clamp(spec.dial, 0.f, 1.f);
  target.refract = spec.refract;
  target.frost = spec.frost;
  target.light = spec.light;
  // Without a hue only the strength fades, so the colour does not drift while it goes.
  target.hueK = 0;
  if (spec.hue.set) {
    const float srgb[3] = {spec.hue.r, spec.hue.g, spec.hue.b};
    normaliseHue(srgb, target.hue);
    target.hueK = spec.hueK;
  }

  const uint64_t prev = lastNs;
  lastNs = now;
  if (!inited || spec.reduceMotion) {
    tune = target;
    inited = true;
    return false;
  }
  // A long gap (a stalled loop, the dashboard closed) moves no further than 0.1 s would.
  const double dt = prev != 0 && now > prev ? std::min(double(now - prev) / 1e9, 0.1) : 0.0;
  // The share of the distance left: about 0.37 after 40 ms, 0.08 at the 0.1 s cap.
  const float u = float(std::exp(-dt / 0.04));
  bool moving = false;
  // `|=` runs every ease; a short-circuiting `||` would hold later values back.
  moving |= ease(tune.dial, target.dial, u);
  moving |= ease(tune.refract, target.refract, u);
  moving |= ease(tune.frost, target.frost, u);
  moving |= ease(tune.light, target.light, u);
  moving |= ease(tune.hueK, target.hueK, u);
  for (int i = 0; i < 3; i++) moving |= ease(tune.hue[i], target.hue[i], u);
  return moving;
}

}  // namespace tzo::vitrd

/*
 * Derives glass parameters from a named preset, a piece's size and a dial, and separately maps a
 * transition's progress to a strength for each effect. materialFor copies the preset, corrects it
 * for size, then applies the dial, so the shared constants stay untouched. No state is kept
 * between calls.
 */
#include "glass/material.h"

#include <algorithm>
#include <cmath>

namespace tzo::vitrd {

namespace {

// Columns "liquid", "clear", "panel", "thick", "window", fields in the order of Material.
constexpr Material kLiquid = {0.25f, 0.14f, 1.3f, 0.3f,  0.6f, 0.016f, 0.5f,  1.5f,   7,     0.02f, 0.6f,
                              0,     0.9f,  40,   0.07f, 0.2f, 0.8f,   0.05f, 0.006f, 0.06f, 0.1f,  0.22f};
constexpr Material kClear = {0.25f, 0.06f, 0.6f, 0.1f,  0.6f, 0.016f, 0.5f,  1.6f,   9,     0.025f, 0.75f,
                             0.35f, 0.9f,  40,   0.07f, 0.2f, 0.6f,   0.04f, 0.006f, 0.05f, 0.08f,  0.2f};
constexpr Material kPanel = {0.6f, 0.4f, 3.4f, 1,     0.4f,  0.012f, 0.4f,  1.2f,   3,     0.02f, 0.35f,
                             0,    0.8f, 50,   0.07f, 0.15f, 1,      0.08f, 0.008f, 0.08f, 0.12f, 0.24f};
constexpr Material kThick = {0.85f, 0.3f,  4,  1.2f,  0.35f, 0.014f, 0.4f,  1.2f,  2.5f,  0.02f, 0.32f,
                             0,     0.75f, 50, 0.07f, 0.14f, 1,      0.09f, 0.01f, 0.09f, 0.12f, 0.28f};
constexpr Material kWindow = {1, 0.5f, 3.6f, 1.2f,  0.3f,  0.02f, 0.35f, 1.2f,   2,     0.02f, 0.3f,
                              0, 0.7f, 60,   0.05f, 0.12f, 1,     0.1f,  0.014f, 0.07f, 0,     0};

}  // namespace

const Material& materialNamed(const std::string& name) {
  if (name == "liquid") return kLiquid;
  if (name == "clear") return kClear;
  if (name == "panel") return kPanel;
  if (name == "thick") return kThick;
  // Any other name, the empty one included, gets the window preset.
  return kWindow;
}

// Logarithmic size, from 0 at 44 px or less to 1 at 704 px or more: 176 px is 4 times 44, so log2
// gives 2 and the result is 0.5.
float sizeScale(float sizePx) {
  // NaN and negative sizes count as the smallest piece.
  const float size = sizePx > 1 ? sizePx : 1;
  return std::clamp(std::log2(size / 44) / 4, 0.f, 1.f);
}

Material materialFor(const std::string& name, float dial, float sizePx) {
  Material m = materialNamed(name);
  const float c = sizeScale(sizePx) - m.sizeRef;  // below 0 for pieces smaller than the reference
  m.lens *= std::clamp(1 - 0.55f * c, 0.4f, 1.6f);
  m.spec *= std::clamp(1 - 0.25f * c, 0.6f, 1.3f);
  m.dark *= std::clamp(1 + 0.5f * c, 0.5f, 1.5f);
  m.occ *= std::clamp(1 + 0.5f * c, 0.5f, 1.5f);
  m.castShadow *= std::clamp(1 + 0.6f * c, 0.5f, 1.6f);

  // std::clamp would let a NaN through, so it is replaced by 0.5, the dial position that leaves
  // the size-corrected values as they are.
  const float k = std::isnan(dial) ? 0.5f : std::clamp(dial, 0.f, 1.f);
  m.tint = std::min((0.7f + 0.6f * k) * std::min(std::max(m.tint + 0.12f * c, 0.f), 0.9f), 0.95f);
  // The dial shifts frost by -1 to +1. The edge frost moves half as far and must be computed
  // afterwards, because the final frost caps it.
  m.frost = std::max(std::max(m.frost + 0.8f * c, 0.f) - 1 + 2 * k, 0.f);
  // The lens band is never frostier than the interior.
  m.edgeFrost = std::min(m.frost, std::max(std::max(m.edgeFrost + 0.6f * c, 0.f) - 0.5f + k, 0.f));
  m.bandK = std::clamp(m.bandK * (1.3f - 0.6f * k), 0.f, 1.f);
  return m;
}

Phased phaseMap(bool reduceMotion, float progress) {
  const float p = std::isnan(progress) ? 0.f : std::clamp(progress, 0.f, 1.f);
  Phased ph;
  // Only alpha follows the progress here; the other fields keep their defaults.
  if (reduceMotion) {
    ph.alpha = p;
    return ph;
  }
  ph.light = std::min(p / 0.6f, 1.f);
  ph.refract = std::min(p / 0.7f, 1.f);
  // Effects start one after another: frost and tone run from p = 0.2 to 0.92, so p = 0.56 gives
  // 0.5, while shade starts at 0.3 and shadow at 0.4.
  ph.frost = ph.tone = std::clamp((p - 0.2f) / 0.72f, 0.f, 1.f);
  ph.shade = std::clamp((p - 0.3f) / 0.62f, 0.f, 1.f);
  ph.shadow = std::max((p - 0.4f) / 0.6f, 0.f);
  // Alpha eases in as a smoothstep and is full from p = 0.3; p = 0.15 gives 0.5.
  const float x = std::clamp(p / 0.3f, 0.f, 1.f);
  ph.alpha = x * x * (3 - 2 * x);
  return ph;
}

}  // namespace tzo::vitrd

/*
 * Turns a slab's age since placement into a shadow strength, and tells whether a hole caster has
 * any edge tones to draw.
 */
#include "glass/casters.h"

#include <algorithm>
#include <cstdio>

#include "glass/material.h"
#include "glass/material_uniforms.h"
#include "glass/slab_slot.h"

namespace tzo::vitrd {

namespace {

// A freshly placed slab's shadow waits 150 ms, then fades in over 150 ms.
constexpr uint64_t kFadedInNs = 300'000'000;

}  // namespace

float shadowFadeIn(const SlabSlot& slot, uint64_t now) {
  // A time at or before the placement counts as age 0, since the unsigned difference would wrap;
  // an age of 225 ms gives 0.5.
  const double ms = now > slot.placedNs ? double(now - slot.placedNs) / 1e6 : 0;
  return float(std::clamp((ms - 150) / 150, 0.0, 1.0));
}

bool shadowFadingIn(const SlabSlot& slot, uint64_t drawnNs) { return drawnNs < slot.placedNs + kFadedInNs; }

bool hasEdgeTones(const Caster& c) {
  if (!c.hole || !c.slot) return false;
  for (const auto& edge : c.slot->spec.hole.edges)
    if (!edge.empty()) return true;
  return false;
}

}  // namespace tzo::vitrd

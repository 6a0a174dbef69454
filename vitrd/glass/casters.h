// The shadow casters of a surface's frame: the holes its popped elements leave in the cover, then
// the shadows its raised slabs cast on the cover and plates behind them, at most 16 in all
// (steps/gather_casters.h gathers them from a surface).
#pragma once

#include <cstdint>
#include <vector>

#include "glass/render_layout.h"
#include "spec/color.h"

namespace tzo::vitrd {

struct SlabSlot;

constexpr int kMaxCasters = 16;

struct Caster {
  float cx = 0, cy = 0, hw = 0, hh = 0;  // box centre and half size, Steam px on the surface
  float radius = 0;
  float alpha = 0;  // shadow strength
  float down = 0;   // downward offset of the shadow, Steam px
  float soft = 0;   // softness, Steam px
  bool hole = false;
  Box crop;  // the hole's crop rectangle
  bool filled = false;
  float fill[4] = {0, 0, 0, 0};    // sRGB rgb and alpha of the fill tone
  const SlabSlot* slot = nullptr;  // whose hole edge tones belong to this caster
  float fade = 0;                  // fade-in times the slab's materialize alpha
};

// What the casters depend on besides the surface's slab slots.
struct CasterInputs {
  float pin = -1;  // the --phase value; below 0 none
  bool reduceMotion = false;
  float dial = 0.5f;
  float metresPerPx = 0;  // of the main surface; 0 or less: the default
  float unitM = 0.369f;
};

// A slab's shadow and hole strength for its age at `now`: 0 for 150 ms after its placement, then
// rising to 1 over 150 ms.
float shadowFadeIn(const SlabSlot& slot, uint64_t now);

// Whether a slab's shadow or hole drawn at `drawnNs` was still fading in (less than 300 ms after
// its placement).
bool shadowFadingIn(const SlabSlot& slot, uint64_t drawnNs);

// Whether the hole caster holds edge tones of its own.
bool hasEdgeTones(const Caster& c);

}  // namespace tzo::vitrd

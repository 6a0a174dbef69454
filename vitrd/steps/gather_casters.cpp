// The casters of one surface's frame, from its cover's popped elements and its raised slabs.
#include "steps/gather_casters.h"

#include <algorithm>
#include <cstdio>

#include "glass/material.h"
#include "glass/material_uniforms.h"
#include "glass/slab_slot.h"
#include "log.h"
#include "state/vitrd.h"

namespace tzo::vitrd {

namespace {

// Below this strength a caster is left out.
constexpr float kFaint = 0.005f;

}  // namespace

// Holes and shadows are gathered in separate lists so that holes can lead the result. Each caster
// keeps a pointer into s.slabSlots, so the result holds only while that container is left as it
// is.
std::vector<Caster> gatherCasters(Surface& s, const CasterInputs& in, uint64_t now) {
  const float F = materialMetresPerPx(in.metresPerPx);
  std::vector<Caster> holes, shadows;
  for (const SlabSlot& slot : s.slabSlots) {
    const SlabSpec& slab = slot.spec;
    if (slab.material == "dim" && !slab.hole.on) continue;
    const Phased ph = phaseMap(in.reduceMotion, slabProgress(slot, in.pin));
    const float fade = shadowFadeIn(slot, now);

    Caster c;
    // The slot's size is divided by the surface scale: 200 at a scale of 2 gives 100.
    const float bw = float(slot.w) / s.surfaceScale, bh = float(slot.h) / s.surfaceScale;
    float x = 0, y = 0;
    slabPosition(slab, float(s.spec.texW), float(s.spec.texH), bw, bh, x, y);
    c.cx = x + bw / 2;
    c.cy = y + bh / 2;
    c.hw = bw / 2;
    c.hh = bh / 2;
    c.radius = clampedRadius(bw, bh, slab.r);
    c.slot = &slot;
    c.fade = fade * ph.alpha;

    if (slab.hole.on) {
      const HoleSpec& h = slab.hole;
      c.hole = true;
      c.alpha = fade * h.shadow * ph.shadow;
      c.down = h.y;
      c.soft = std::max(h.blur, 1.f);
      c.crop = h.hasClip ? Box{h.clip[0], h.clip[1], h.clip[2], h.clip[3]} : Box{x, y, x + bw, y + bh};
      c.filled = h.fill.set;
      if (c.filled) {
        c.fill[0] = h.fill.r;
        c.fill[1] = h.fill.g;
        c.fill[2] = h.fill.b;
        // The fill follows the alpha phase through c.fade, while the hole's shadow strength above
        // follows the shadow phase.
        c.fill[3] = h.fill.a * c.fade;
      }
      // A hole stays if any one of its shadow, fill or edge tones is strong enough to be seen.
      if (c.alpha >= kFaint || (c.filled && c.fill[3] >= kFaint) || (hasEdgeTones(c) && c.fade >= kFaint))
        holes.push_back(c);
      // A slab with a hole never casts a slab shadow as well, even when the hole was too faint to
      // keep.
      continue;
    }

    // A slab that draws no glass still casts the shadow of the default material.
    const std::string& material = slab.material == "none" ? std::string("liquid") : slab.material;
    const Material m = materialFor(material, in.dial, std::min(slab.w, slab.h));
    c.alpha = fade * m.castShadow * ph.shadow;
    if (c.alpha < kFaint) continue;
    const float z = std::max(slab.dz * in.unitM, 0.f);
    // The lift is in metres and F in metres per pixel: 0.1 m at 0.001 gives an offset of 30 px and
    // a softness of 43 px. With no lift the offset is 0 and the softness 3 px.
    c.down = 0.3f * z / F;
    c.soft = (0.4f * z + 0.003f) / F;
    shadows.push_back(c);
  }

  if (holes.size() > size_t(kMaxCasters) && logging::changed(s.holesSaid, int64_t(0)))
    logging::say("glass", logging::Level::warn, "surface %s: %zu holes, drawing the first %d",
                 s.spec.name.c_str(), holes.size(), kMaxCasters);
  std::vector<Caster> out = std::move(holes);
  out.insert(out.end(), shadows.begin(), shadows.end());
  // Shadows sit at the tail, so the cut drops them before any hole.
  if (out.size() > size_t(kMaxCasters)) out.resize(kMaxCasters);
  return out;
}

}  // namespace tzo::vitrd

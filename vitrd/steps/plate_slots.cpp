// A surface's plate slots across specs: a plate keeps its animation and its exit time while its id
// stays in the spec; a plate that leaves the spec vanishes at once (its slot is not kept).
#include <algorithm>

#include "state/vitrd.h"
#include "steps/apply.h"

namespace tzo::vitrd {

namespace {

const PlateSlot* findPlate(const std::vector<PlateSlot>& slots, const std::string& id) {
  for (const PlateSlot& p : slots)
    if (p.spec.id == id) return &p;
  return nullptr;
}

}  // namespace

void applyPlates(Surface& u, uint64_t now, double wallMs) {
  std::vector<PlateSlot> slots;
  slots.reserve(u.spec.plates.size());
  for (const PlateSpec& p : u.spec.plates) {
    PlateSlot slot;
    if (const PlateSlot* old = findPlate(u.plateSlots, p.id)) {
      slot.phase = old->phase;
      slot.exitStartNs = old->exitStartNs;
      slot.exitAtSeen = old->exitAtSeen;
    }
    slot.spec = p;
    const PhaseSpec& ph = p.phaseSpec;
    const bool wasOn = slot.phase.on;
    const bool springMode = p.material == "window" || p.material == "thick";
    aimPhase(slot.phase, std::clamp(ph.phase, 0.f, 1.f), ph.materialize, springMode, ph.phaseMs, now);
    if (!wasOn && ph.materialize && ph.appearAt > 0) slot.phase.t0 = wallShifted(now, ph.appearAt, wallMs);

    if (!(p.exitAt > 0)) {
      slot.exitStartNs = 0;
      slot.exitAtSeen = 0;
    } else if (slot.exitStartNs == 0 || p.exitAt != slot.exitAtSeen) {
      slot.exitStartNs = wallShifted(now, p.exitAt, wallMs);
      slot.exitAtSeen = p.exitAt;
    }
    slots.push_back(std::move(slot));
  }
  u.plateSlots = std::move(slots);
}

}  // namespace tzo::vitrd

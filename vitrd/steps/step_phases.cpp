#include "steps/step_phases.h"

#include "glass/tune.h"
#include "state/vitrd.h"

namespace tzo::vitrd {

bool stepSurfacePhases(Surface& s, uint64_t now, bool reduceMotion) {
  bool moving = s.surfacePhase.step(now, reduceMotion);
  if (s.morphRow) {
    // A morph that starts in the future is waiting, which counts as moving.
    const double elapsedMs = now >= s.morphStartNs ? double(now - s.morphStartNs) / 1e6 : -1;
    const double lengthMs = reduceMotion ? 180 : s.morphRow->settle;
    if (elapsedMs >= lengthMs) {
      s.morphFrom.clear();
      s.morphRow = nullptr;
    } else {
      moving = true;
    }
  }
  for (SlabSlot& slot : s.slabSlots) moving |= slot.phase.step(now, reduceMotion);
  for (SlabSlot& slot : s.fadingSlots) moving |= slot.phase.step(now, reduceMotion);
  for (PlateSlot& p : s.plateSlots) {
    moving |= p.phase.step(now, reduceMotion);
    // A plate on its way out moves until its fade has run.
    if (p.exitStartNs != 0 && double(now) < double(p.exitStartNs) + double(p.spec.exitMs) * 1e6)
      moving = true;
  }
  return moving;
}

bool stepPhases(const PhaseParts& p, uint64_t now) {
  const bool reduce = p.spec.reduceMotion;
  bool moving = false;
  for (auto& s : p.surfaces) moving |= stepSurfacePhases(*s, now, reduce);
  moving |= p.roomDim.step(now, reduce);
  // The tune snaps at the first step after a spec arrives, and eases from then on.
  if (p.specSeen) moving |= easeTune(p.tune, p.tuneInited, p.lastTuneNs, p.spec, now);
  return moving;
}

PhaseParts phaseParts(Vitrd& v) {
  return {v.surfaces, v.roomDimAnim, v.tune, v.tuneInited, v.lastTuneNs, v.spec, v.specSeen};
}

bool stepPhases(Vitrd& v, uint64_t now) { return stepPhases(phaseParts(v), now); }

}  // namespace tzo::vitrd

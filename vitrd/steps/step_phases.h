// The once-per-frame stepper of every progress animation and shape morph.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "glass/tune.h"
#include "motion/phase_anim.h"
#include "spec/spec.h"

namespace tzo::vitrd {

struct Surface;
struct Vitrd;

// What the phase stepper moves, and the spec it follows: the surfaces, the room dimming, and the
// wearer's tune with its easing state (unset before the first easing; the last step's time).
struct PhaseParts {
  std::vector<std::unique_ptr<Surface>>& surfaces;
  PhaseAnim& roomDim;
  Tune& tune;
  bool& tuneInited;
  uint64_t& lastTuneNs;
  const Spec& spec;
  bool specSeen;  // a spec has arrived: the tune has something to ease toward
};

// The record's parts for the phase stepper.
PhaseParts phaseParts(Vitrd& v);

// Steps the surface's cover, its shape morph, both slab lists and its plates; true while any of
// them still moves. A morph that has run its time ends here.
bool stepSurfacePhases(Surface& s, uint64_t now, bool reduceMotion);

// Every surface, then the room dimming and the tune easing, with the spec's reduce motion; true while
// anything moves (the frame loop keeps drawing while it does).
bool stepPhases(const PhaseParts& parts, uint64_t now);
// The same on the record's parts.
bool stepPhases(Vitrd& v, uint64_t now);

}  // namespace tzo::vitrd

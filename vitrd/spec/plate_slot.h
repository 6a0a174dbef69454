// The runtime state of one plate of a surface, rebuilt from the spec on every application.
#pragma once

#include <cstdint>

#include "motion/phase_anim.h"
#include "spec/spec.h"

namespace tzo::vitrd {

struct PlateSlot {
  PlateSpec spec;
  PhaseAnim phase;          // spring mode for "window" and "thick", else linear
  uint64_t exitStartNs = 0;  // monotonic start of the fade-out; 0 = no exit
  double exitAtSeen = 0;     // the spec's exitAt that exitStartNs was computed from
};

}  // namespace tzo::vitrd

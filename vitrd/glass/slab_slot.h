// The runtime state of one slab of a surface: its spec, its atlas cell and its materialize phase.
#pragma once

#include <cstdint>

#include "motion/phase_anim.h"
#include "spec/spec.h"

namespace tzo::vitrd {

struct SlabSlot {
  SlabSpec spec;
  int x = 0, y = 0, w = 0, h = 0;  // the atlas cell, texture pixels
  uint64_t placedNs = 0;           // reset whenever the slab's x, y or placed changes
  uint64_t fadeUntilNs = 0;        // retired slots: when the cell is released and the slot dropped
  PhaseAnim phase;
};

}  // namespace tzo::vitrd

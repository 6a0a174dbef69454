// One surface's texture for one eye: the cover in one or two passes, the plates on it, the shadows
// and holes the slabs cast on both, and every slab in its own atlas cell below the backdrop.
#pragma once

#include <cstdint>

#include "pose.h"

struct DmaTarget;

namespace tzo::vitrd {

struct Surface;
struct Vitrd;

// Draws eye `eye` of `s` into `target` as seen from `eyePose` at `now`. The glass program and the
// frame's state must be bound (bindGlassFrame). The first eye also clears every slab cell.
void renderEye(Vitrd& v, Surface& s, const DmaTarget& target, const Pose& eyePose, uint64_t now, int eye);

}  // namespace tzo::vitrd

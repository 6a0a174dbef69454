// Applying a parsed layer spec to the daemon: surfaces are created, updated and removed; each
// surface's cover animation, shape morph, plate animations and exit times are started or carried
// on; the slab slots, texture layout, overlays and render targets are brought in line.
#pragma once

#include <cstdint>

#include "spec/spec.h"

namespace tzo::vitrd {

struct Vitrd;
struct Surface;

// Applies `s` (already parsed) and marks the change for the main loop.
void applySpec(Vitrd& v, const Spec& s);

// Wall-clock milliseconds since the Unix epoch (CLOCK_REALTIME): the clock of the spec's
// "appearAt", "exitAt" and "morph"."at".
double wallClockMs();

// The monotonic time at which something the writer timed at wall-clock `atMs` starts: now moved
// by (atMs - wallMs) when that is less than 2 s away either side, else now. Never 0.
uint64_t wallShifted(uint64_t now, double atMs, double wallMs);

// The cover transition of one surface for its new spec `s` (the surface still holds the old one;
// afterwards it holds `s`): exit shapes, the restart and target of the cover animation, the
// appearance time and the shape morph. `pin` is the --phase value used to read the old cover.
void applyCover(Surface& u, const SurfSpec& s, uint64_t now, double wallMs, bool reduceMotion, float pin);

// Rebuilds the surface's plate slots from its (already copied) spec: animations and exit times of
// plates that stay carry over; a plate that left the spec vanishes with its slot.
void applyPlates(Surface& u, uint64_t now, double wallMs);

}  // namespace tzo::vitrd

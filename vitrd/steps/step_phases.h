// The once-per-frame stepper of every progress animation and shape morph.
#pragma once

#include <cstdint>

namespace tzo::vitrd {

struct Surface;
struct Vitrd;

// Steps the surface's cover, its shape morph, both slab lists and its plates; true while any of
// them still moves. A morph that has run its time ends here.
bool stepSurfacePhases(Surface& s, uint64_t now, bool reduceMotion);

// Every surface, then the room dimming and the tune easing, with the spec's reduce motion; true while
// anything moves (the frame loop keeps drawing while it does).
bool stepPhases(Vitrd& v, uint64_t now);

}  // namespace tzo::vitrd

// The cover's rounded shapes for a frame: the spec's shapes (the first 8), the whole surface for a
// "window" without shapes, the shapes held while a removed cover fades out, and the in-between
// shapes of a running shape morph.
#pragma once

#include <cstdint>
#include <vector>

#include "glass/render_layout.h"
#include "spec/spec.h"

namespace tzo::vitrd {

struct Surface;

// The shapes as they are drawn at `now`, without printing or changing anything. `pin` is the
// --phase value (negative: none).
std::vector<ShapeSpec> coverShapeList(const Surface& s, uint64_t now, bool reduceMotion, float pin);

// The same for drawing: prints the surface's once-only cover warning, and drops the held exit
// shapes once the cover has faded out.
std::vector<ShapeSpec> coverShapes(Surface& s, uint64_t now, bool reduceMotion, float pin);

}  // namespace tzo::vitrd

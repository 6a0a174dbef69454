// A rectangle of glass cut so that the holes program runs only where a hole reaches: the holes
// program costs the headset's GPU about three times the plain one, and a cover drawn as one band
// (a narrow shape, or hole crops cutting its interior into too many pieces) would otherwise take it
// over every pixel for a few small holes.
#pragma once

#include <vector>

#include "glass/casters.h"
#include "glass/render_layout.h"

namespace tzo::vitrd {

// `r`: target pixels; target = origin + region-local Steam px * `scale`. The result tiles `r`
// exactly: cut into rows at the top and bottom of every hole caster's reach (its shadow's box with
// offset and softness, and its crop, 2 px wider each side), and each row that a hole reaches cut
// into columns at the sides of the reaches it meets. `r` alone without a hole among the first
// kMaxCasters casters, without a positive scale, with a value that is not finite, or when the cuts
// would give more than kMaxHoleCuts pieces.
std::vector<PixelRect> cutAtHoles(const PixelRect& r, float originX, float originY, float scale,
                                  const std::vector<Caster>& casters);

inline constexpr int kMaxHoleCuts = 64;

}  // namespace tzo::vitrd

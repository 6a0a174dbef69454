// Gathering a surface's shadow casters for a frame (the casters themselves: glass/casters.h).
#pragma once

#include <cstdint>
#include <vector>

#include "glass/casters.h"

namespace tzo::vitrd {

struct Surface;

// The casters for `now`, holes first, cut to 16 (more than 16 holes print one line per surface).
std::vector<Caster> gatherCasters(Surface& s, const CasterInputs& in, uint64_t now);

}  // namespace tzo::vitrd

// The feed masks in force: the world rectangles the room integration must not learn from, when
// they were last built and computed, and whether they cover everything the wearer sees.
#pragma once

#include <cstdint>
#include <vector>

#include "overlay/mask_quad.h"

namespace tzo::vitrd {

struct FeedMasks {
  std::vector<MaskQuad> quads;
  uint64_t builtNs = 0;  // 0 forces a rebuild at the next update
  uint64_t timeNs = 0;
  bool complete = false;
};

}  // namespace tzo::vitrd

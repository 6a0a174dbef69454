// MaskQuad: one world-space rectangle that the room map must not learn from (a Steam surface with
// its margins, a spec mask, a world mask). The room programs take at most kMaxMaskQuads of them.
#pragma once

#include "pose.h"

namespace tzo::vitrd {

inline constexpr int kMaxMaskQuads = 24;

struct MaskQuad {
  v3 origin;  // top-left corner, standing space, metres
  v3 right;   // unit axis to the right
  v3 down;    // unit axis downward
  float uMin = 0, uMax = 0;  // extent along right, metres from origin, margins included
  float vMin = 0, vMax = 0;  // extent along down
};

}  // namespace tzo::vitrd

// Colour values of the layer spec: web-style names, hex and rgb() texts, or arrays of numbers.
#pragma once

#include "json.h"

namespace tzo::vitrd {

struct Color {
  bool set = false;
  float r = 0, g = 0, b = 0, a = 0;  // each 0..1, sRGB-encoded channels, straight alpha
};

// Resets `out` to unset, then parses `v` (null when the key is absent). On failure `out` stays
// unset and, once per distinct value and for at most 16 values per process, the line
// "spec: unparsable colour %s ignored" is printed. An absent key or a JSON null fails silently.
bool parseColor(const JVal* v, Color& out);

}  // namespace tzo::vitrd

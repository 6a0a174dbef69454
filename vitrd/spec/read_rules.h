// The rules every layer-spec key is read with: single-precision finiteness, clamps, saturating
// integer conversions, and strings and bools that fall back to a default when of another kind.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "json.h"

namespace tzo::vitrd {

namespace specread {

// Finite once narrowed to a float (toFloat): a double beyond the float range counts as infinite.
inline bool finiteF(double d) { return std::fabs(d) <= double(FLT_MAX); }

// Below lo gives lo, above hi gives hi; NaN passes through (callers decide what it means).
inline double clampD(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// Toward zero, saturating at the 32-bit range; NaN gives 0.
inline int32_t truncI32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return int32_t(d);
}

// The member's text when it is a string, else `fallback`.
inline std::string text(const JVal& o, const char* key, const char* fallback) {
  const JVal* v = o.get(key);
  return v && v->kind == JVal::String ? v->text : fallback;
}

// The member's value when it is a bool, else `fallback`.
inline bool flag(const JVal& o, const char* key, bool fallback) {
  const JVal* v = o.get(key);
  return v && v->kind == JVal::Bool ? v->boolean : fallback;
}

inline bool has(const JVal& o, const char* key) { return o.get(key) != nullptr; }

}  // namespace specread

}  // namespace tzo::vitrd

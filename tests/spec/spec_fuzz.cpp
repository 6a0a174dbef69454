// parseSpec on arbitrary bytes, and the same bytes as the members of a surface, a slab and a plate
// (so that mutations reach the nested readers quickly). Every accepted spec must hold the reader's
// guarantees; a violation aborts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "spec/spec.h"

using namespace tzo::vitrd;

namespace {

// A plain abort also works in builds that define NDEBUG, where assert would vanish, and the fuzzer
// records it as a crash.
void require(bool ok) {
  if (!ok) std::abort();
}

// NaN fails both comparisons, so this also proves that the value is a number.
bool unit(float v) { return v >= 0 && v <= 1; }

void checkColor(const Color& c) {
  // An unset colour must have all four channels at zero, so code that forgets to look at the flag
  // still reads a fixed value.
  require(c.set ? unit(c.r) && unit(c.g) && unit(c.b) && unit(c.a) : c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0);
}

void checkPhase(const PhaseSpec& p) {
  require(unit(p.phase));
  // The value -1 stands apart from the range 0 to 10000 and marks a duration that was not given.
  require(p.phaseMs == -1 || (p.phaseMs >= 0 && p.phaseMs <= 10000));
  require(std::isfinite(p.appearAt) && p.appearAt >= 0);
}

void checkSurface(const SurfSpec& s) {
  require(!s.name.empty() && s.name.size() <= 128);
  require(s.texW >= 1 && s.texW <= 8192 && s.texH >= 1 && s.texH <= 8192);
  // A surface may be neither visible nor armed, but never both.
  require(!(s.visible && s.armed));
  checkPhase(s.phaseSpec);
  for (const ShapeSpec& sh : s.shapes) {
    require(sh.x >= 0 && sh.y >= 0 && sh.w >= 1 && sh.h >= 1 && sh.r >= 0);
    // Sizes up to 8192 convert to float exactly, so the right and bottom edges are compared
    // without any tolerance.
    require(sh.x + sh.w <= float(s.texW) && sh.y + sh.h <= float(s.texH));
  }
  for (const SlabSpec& sl : s.slabs) {
    require(!sl.id.empty() && sl.id.size() <= 128 && sl.w >= 1 && sl.h >= 1);
    require(std::isfinite(sl.dz) && std::isfinite(sl.ox) && std::isfinite(sl.oy));
    checkColor(sl.tint);
    checkColor(sl.fill);
    checkPhase(sl.phaseSpec);
    const HoleSpec& h = sl.hole;
    require(unit(h.shadow) && h.y >= -200 && h.y <= 200 && h.blur >= 0 && h.blur <= 400);
    checkColor(h.fill);
    for (const auto& edge : h.edges) {
      require(edge.size() <= size_t(kMaxEdgeColors));
      for (const Color& c : edge) require(c.set);
    }
    // The clip is two corners, with the second strictly right of and below the first. A NaN in any
    // of the four makes a comparison false.
    if (h.hasClip) require(std::isfinite(h.clip[0]) && h.clip[2] > h.clip[0] && h.clip[3] > h.clip[1]);
  }
  require(s.plates.size() <= size_t(kMaxPlates) && s.droppedPlateIds.size() <= size_t(kMaxDroppedPlateIds));
  // The id list has its own cap, so it may be shorter than the count but never longer.
  require(s.droppedPlateIds.size() <= s.droppedPlateCount);
  for (const PlateSpec& p : s.plates) {
    require(!p.id.empty() && p.id.size() <= 128);
    require(p.x >= 0 && p.y >= 0 && p.w >= 1 && p.h >= 1);
    require(p.x + p.w <= float(s.texW) && p.y + p.h <= float(s.texH));
    // The radius may reach half the shorter side: a 300 x 80 plate allows at most 40.
    require(p.r >= 0 && p.r <= std::fmin(p.w, p.h) / 2);
    require(p.shadow == -1 || unit(p.shadow));
    require(p.exitMs >= 0 && p.exitMs <= 2000 && std::isfinite(p.exitAt) && p.exitAt >= 0);
    checkColor(p.tint);
    checkColor(p.fill);
    checkPhase(p.phaseSpec);
  }
  require(s.coverDz >= -0.5f && s.coverDz <= 0.5f);
  require(s.masks.size() <= size_t(kMaxSpecMasks));
  for (const MaskSpec& m : s.masks) require(m.w >= 1 && m.w < 20000 && m.h >= 1 && m.h < 20000 && std::isfinite(m.x));
  // The minimum width is tested slightly below 0.01, because subtracting two floats can land just
  // under the exact difference.
  require(s.cropLo >= 0 && s.cropHi <= 1 && s.cropHi - s.cropLo > 0.0099f);
}

void check(const Spec& s) {
  require(s.seq >= int64_t(-9e18) && s.seq <= int64_t(9e18));
  require(unit(s.dial) && s.refract >= 0 && s.refract <= 2 && s.frost >= 0 && s.frost <= 2);
  // A tint strength without a hue would have nothing to act on, so it must be zero whenever the
  // hue is unset.
  require(s.light >= 0 && s.light <= 2 && unit(s.hueK) && (s.hue.set || s.hueK == 0));
  checkColor(s.hue);
  // The bounds are a little wider than 0.01 to 10, since a double just inside those limits may
  // round onto them when stored as a float.
  require(s.unitM > 0.0099f && s.unitM < 10.0001f && s.roomDim >= 0 && s.roomDim <= 0.9f);
  require(s.masks.size() <= size_t(kMaxSpecMasks));
  for (const SurfSpec& surf : s.surfaces) checkSurface(surf);
}

// Parses `text`; an accepted spec must hold the guarantees, a refused one leave the old spec alone.
void run(const std::string& text) {
  Spec s;
  // This marker differs from the default sequence number, so a refused parse that resets or partly
  // fills the record is caught below.
  s.seq = 12345;
  std::string err;
  if (parseSpec(text, s, err)) {
    check(s);
  } else {
    require(s.seq == 12345 && s.surfaces.empty() && !err.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Building the string from pointer and size keeps zero bytes inside the input; a C string would
  // stop at the first one.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  run(bytes);
  // The input may close the braces itself or break the syntax. That is fine, because run checks
  // refused documents too.
  run(R"({"surfaces": [{"name": "f", "texW": 64, "texH": 32, )" + bytes + "}]}");
  // The slab gets its id and size up front, so it can be accepted whatever the input adds, while
  // the plate has only the keys that the input supplies.
  run(R"({"surfaces": [{"name": "f", "texW": 64, "texH": 32, "slabs": [{"id": "s", "w": 9, "h": 9, )" + bytes +
      "}], \"plates\": [{" + bytes + "}]}]}");
  return 0;
}

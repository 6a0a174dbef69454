/*
 * Picks the rounded shapes of a surface's cover in a fixed order: the spec's own shapes, else the
 * held exit shapes while their fade runs, with a running morph blended over the former. The const
 * query is also what applyCover calls for the old cover, so a morph interrupted midway starts from
 * the in-between shapes. The drawing variant wraps it with the warnings and the cleanup of exit
 * shapes.
 */
#include "steps/cover_shapes.h"

#include <algorithm>
#include <cstdio>

#include "log.h"
#include "motion/motion_tokens.h"
#include "motion/phase_anim.h"
#include "state/vitrd.h"
#include "utf8.h"

namespace tzo::vitrd {

namespace {

// Below this progress a cover counts as gone.
constexpr float kVisibleProgress = 0.002f;

std::vector<ShapeSpec> ownShapes(const SurfSpec& sp) {
  // A given but empty list means no cover, even for a "window".
  if (sp.hasShapes) {
    size_t n = std::min(sp.shapes.size(), size_t(kMaxCoverShapes));
    return std::vector<ShapeSpec>(sp.shapes.begin(), sp.shapes.begin() + long(n));
  }
  if (sp.material == "window") return {ShapeSpec{0, 0, float(sp.texW), float(sp.texH), sp.radius}};
  return {};
}

bool fadingOut(const Surface& s, float pin) {
  return !s.exitShapes.empty() && pinnedProgress(pin, s.surfacePhase.value) > kVisibleProgress;
}

// Each field from the morph's start toward its target by k (which may overshoot 1).
void blend(std::vector<ShapeSpec>& shapes, const std::vector<ShapeSpec>& from, double k) {
  for (size_t i = 0; i < shapes.size(); i++) {
    ShapeSpec& t = shapes[i];
    const ShapeSpec& f = from[i];
    auto mix = [k](float a, float b) { return float(a + (b - a) * k); };
    // An overshoot can push a shrinking size below zero: w from 100 to 10 at k = 1.2 gives -8,
    // held at 1.
    t = {mix(f.x, t.x), mix(f.y, t.y), std::max(mix(f.w, t.w), 1.f), std::max(mix(f.h, t.h), 1.f),
         std::max(mix(f.r, t.r), 0.f)};
  }
}

}  // namespace

std::vector<ShapeSpec> coverShapeList(const Surface& s, uint64_t now, bool reduceMotion, float pin) {
  std::vector<ShapeSpec> shapes = ownShapes(s.spec);
  if (shapes.empty()) return fadingOut(s, pin) ? s.exitShapes : shapes;
  // blend indexes both lists together, so their sizes must match.
  if (s.morphRow && shapes.size() == s.morphFrom.size()) {
    // The start may lie ahead of now; the unsigned difference would wrap, so elapsed stays 0 until
    // then.
    double elapsedMs = now > s.morphStartNs ? double(now - s.morphStartNs) / 1e6 : 0;
    blend(shapes, s.morphFrom, tzo_motion::morphProgress(*s.morphRow, elapsedMs, reduceMotion));
  }
  return shapes;
}

std::vector<ShapeSpec> coverShapes(Surface& s, uint64_t now, bool reduceMotion, float pin) {
  const SurfSpec& sp = s.spec;
  if (sp.hasShapes && sp.shapes.size() > size_t(kMaxCoverShapes) && logging::changed(s.coverSaid, int64_t(0)))
    logging::say("glass", logging::Level::warn, "surface %s: %zu cover shapes, drawing the first %d",
                 logSafe(sp.name).c_str(), sp.shapes.size(), kMaxCoverShapes);
  if (!sp.hasShapes && sp.material != "window" && logging::changed(s.coverSaid, int64_t(0)))
    logging::say("glass", logging::Level::warn,
                 "surface %s (material %s) came without cover shapes; drawing no cover",
                 logSafe(sp.name).c_str(), logSafe(sp.material).c_str());
  std::vector<ShapeSpec> shapes = coverShapeList(s, now, reduceMotion, pin);
  // Without this, a later rise of the phase would bring the old shapes back.
  if (shapes.empty()) s.exitShapes.clear();
  return shapes;
}

}  // namespace tzo::vitrd

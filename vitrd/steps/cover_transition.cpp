// The cover transition of a surface across two specs: whether the cover keeps running, restarts,
// fades out in its last shapes, appears at the writer's time or morphs from its old shapes.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "motion/motion_tokens.h"
#include "state/vitrd.h"
#include "steps/apply.h"
#include "steps/cover_shapes.h"

namespace tzo::vitrd {

namespace {

// A writer's time further away than this is not trusted (a clock step, a stale spec).
constexpr double kTrustMs = 2000;
// Shape edits smaller than this (px) are noise, not a new layout.
constexpr float kSameShapePx = 0.5f;

bool shown(const SurfSpec& s) { return s.visible || s.armed; }

// A cover is drawn from the shapes when they were given, else over the whole "window".
bool covered(const SurfSpec& s) { return s.hasShapes ? !s.shapes.empty() : s.material == "window"; }

bool sameShapes(const std::vector<ShapeSpec>& a, const std::vector<ShapeSpec>& b) {
  if (a.size() != b.size()) return false;
  auto near = [](float p, float q) { return std::fabs(p - q) <= kSameShapePx; };
  for (size_t i = 0; i < a.size(); i++)
    if (!near(a[i].x, b[i].x) || !near(a[i].y, b[i].y) || !near(a[i].w, b[i].w) || !near(a[i].h, b[i].h) ||
        !near(a[i].r, b[i].r))
      return false;
  return true;
}

void clearMorph(Surface& u) {
  u.morphFrom.clear();
  u.morphRow = nullptr;
  u.morphStartNs = 0;
}

}  // namespace

double wallClockMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

uint64_t wallShifted(uint64_t now, double atMs, double wallMs) {
  double d = atMs - wallMs;
  if (!(std::fabs(d) < kTrustMs)) return now;
  double t = double(now) + d * 1e6;
  // Shortly after boot the monotonic clock is small: a start in the past stays after 0, which
  // means "none" to some readers.
  return t < 1 ? 1 : uint64_t(t);
}

void applyCover(Surface& u, const SurfSpec& s, uint64_t now, double wallMs, bool reduceMotion, float pin) {
  const bool oldShown = shown(u.spec) && u.surfacePhase.on;
  const bool oldCovered = covered(u.spec);
  const bool newShown = shown(s);
  const bool newCovered = covered(s);

  std::vector<ShapeSpec> oldCover, oldShapes;
  if (oldShown && oldCovered) {
    oldCover = coverShapeList(u, now, reduceMotion, pin);
    oldShapes = u.spec.shapes;
  }

  u.spec = s;

  // A cover removed while the surface stays shown fades out in the shapes it had.
  if (newShown && newCovered) {
    u.exitShapes.clear();
  } else if (oldShown && newShown) {
    if (!oldCover.empty()) u.exitShapes = oldCover;
  } else if (oldShown) {
    u.exitShapes.clear();
    u.redrawSurface = true;  // drawn once more, empty, so the compositor does not keep the old glass
  } else {
    u.exitShapes.clear();
  }

  if (!(oldShown && newShown)) u.surfacePhase.on = false;
  const float target = newShown && newCovered ? std::clamp(s.phaseSpec.phase, 0.f, 1.f) : 0.f;
  aimPhase(u.surfacePhase, target, s.phaseSpec.materialize, true, s.phaseSpec.phaseMs, now);

  if (oldShown && oldCovered && newShown && newCovered) {
    if (sameShapes(oldShapes, s.shapes)) return;  // a running morph goes on
    const tzo_motion::MotionToken* row = s.morphActive ? tzo_motion::findToken(s.morphToken) : nullptr;
    if (row && !oldCover.empty() && oldCover.size() == s.shapes.size()) {
      u.morphFrom = oldCover;
      u.morphRow = row;
      u.morphStartNs = wallShifted(now, s.morphAt, wallMs);
    } else {
      clearMorph(u);
    }
    return;
  }
  if (oldShown && oldCovered && newShown) return;  // the cover fades out; the morph is left alone

  clearMorph(u);
  if (newShown && newCovered && s.phaseSpec.materialize && s.phaseSpec.appearAt > 0)
    u.surfacePhase.t0 = wallShifted(now, s.phaseSpec.appearAt, wallMs);
}

}  // namespace tzo::vitrd

// Applying a parsed layer spec to the daemon: surfaces are created, updated and removed; each
// surface's cover animation, shape morph, plate animations and exit times are started or carried
// on; the slab slots, texture layout, overlays and render targets are brought in line.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dma_target.h"
#include "motion/phase_anim.h"
#include "spec/spec.h"
#include "state/options.h"
#include "state/pending_change.h"

namespace tzo::vitrd {

struct Vitrd;
struct Surface;
struct SurfaceLink;

// What applying a spec changes: the spec in force and the surface names refused for their overlay
// key, the surfaces with the targets their old rings retire, the room dimming, and the change the
// loop is to show. The surfaces' overlays and rings are made and released through `link`.
struct SpecParts {
  const Options& opt;
  Spec& spec;
  bool& specSeen;
  std::set<std::string>& keyRefused;
  std::vector<std::unique_ptr<Surface>>& surfaces;
  std::vector<Retired>& retired;
  PhaseAnim& roomDim;
  const SurfaceLink& link;
  PendingChange& pending;
};

// Applies `s` (already parsed) and marks the change for the main loop.
void applySpec(const SpecParts& p, const Spec& s);
// applySpec on the record's parts.
void applySpec(Vitrd& v, const Spec& s);

// Wall-clock milliseconds since the Unix epoch (CLOCK_REALTIME): the clock of the spec's
// "appearAt", "exitAt" and "morph"."at".
double wallClockMs();

// The monotonic time at which something the writer timed at wall-clock `atMs` starts: now moved
// by (atMs - wallMs) when that is less than 2 s away either side, else now. Never 0.
uint64_t wallShifted(uint64_t now, double atMs, double wallMs);

// The cover transition of one surface for its new spec `s` (the surface still holds the old one;
// afterwards it holds `s`): exit shapes, the restart and target of the cover animation, the
// appearance time and the shape morph. `pin` is the --phase value used to read the old cover.
void applyCover(Surface& u, const SurfSpec& s, uint64_t now, double wallMs, bool reduceMotion, float pin);

// Rebuilds the surface's plate slots from its (already copied) spec: animations and exit times of
// plates that stay carry over; a plate that left the spec vanishes with its slot.
void applyPlates(Surface& u, uint64_t now, double wallMs);

}  // namespace tzo::vitrd

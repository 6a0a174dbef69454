// The daemon's own overlays: creation with a five-second retry and the wait at the runtime's overlay
// limit, loss and rebuild, the vanish check. Each takes the runtime's overlay interface and the
// lifecycle's part (overlay/overlay.h); the loop turns the part's verdict into the exit.
#pragma once

#include <openvr.h>

#include <memory>
#include <string>
#include <vector>

#include "dma_target.h"
#include "gfx.h"
#include "overlay/overlay.h"
#include "state/vitrd.h"

namespace tzo::vitrd {

// The surface's overlay, created when it has none and a creation is allowed (its own retry is due,
// and at the limit it is the probe's turn); whether it has one.
bool ensureOverlay(vr::IVROverlay* overlays, OverlayLife& life, Surface& s, uint64_t now);

// What a loss releases besides the overlay: the surface's ring of targets, with the GPU context and
// the runtime's import release.
struct RingRelease {
  Gfx& gfx;
  UnrefResourceFn unref;
};

// The overlay is destroyed and forgotten with one line, the ring released, the per-overlay
// bookkeeping reset and the loss counted (setting the verdict when losses keep coming). The caller
// marks the change that redraws the surface.
void loseOverlay(vr::IVROverlay* overlays, OverlayLife& life, const RingRelease& ring, Surface& s,
                 const std::string& reason, uint64_t now);

// Every surface whose overlay the runtime no longer knows under its key is lost; how many were.
int loseVanishedOverlays(vr::IVROverlay* overlays, OverlayLife& life, const RingRelease& ring,
                         std::vector<std::unique_ptr<Surface>>& surfaces, uint64_t now);

}  // namespace tzo::vitrd

// The daemon's own overlays: creation with a five-second retry, loss and rebuild, the vanish check
// and the verdict when overlays keep failing. vitrd never places or shows its overlays; it creates
// them, marks them premultiplied, gives them a width and submits textures.
#include <openvr.h>

#include <cstdio>

#include "log.h"
#include "log_event.h"
#include "overlay/overlay.h"
#include "overlay_link.h"
#include "state/vitrd.h"

namespace tzo::vitrd {

bool Vitrd::ensureOverlay(Surface& s) {
  if (s.overlay != 0) return true;
  uint64_t now = monoNowNs();
  if (!creationDue({s.createFails, s.lastCreateNs}, now)) return false;
  s.lastCreateNs = now;
  OverlayCreation made = createOwnOverlay(runtime.vrOverlay, s.key, friendlyName(s.spec.name));
  if (made.error != vr::VROverlayError_None) {
    const bool limit = made.error == vr::VROverlayError_OverlayLimitExceeded;
    if (s.createFails++ == 0 && !(limit && overlayLimitSaid))
      logging::say("overlay", logging::Level::warn, "CreateOverlay(%s): %s (retrying every 5 s)",
                   s.key.c_str(), runtime.vrOverlay->GetOverlayErrorNameFromEnum(made.error));
    overlayLimitSaid = overlayLimitSaid || limit;
    logging::event("overlay", "create_failed", {{"key", s.key}});
    s.overlay = 0;
    // A key another application holds will not come free by waiting: it counts as a loss, so that
    // it ends the process for a fresh start like overlays that keep failing. A KeyInUse with no
    // overlay under the key is retried like any other failure.
    if (made.keyHeldByOther && countLoss(overlayLosses, now)) overlaysFailing = true;
    return false;
  }
  s.overlay = made.handle;
  s.createFails = 0;
  overlayLimitSaid = false;
  s.mouseScaleSet[0] = s.mouseScaleSet[1] = 0;
  logging::say("overlay", logging::Level::info, "created overlay %s", s.key.c_str());
  logging::event("overlay", "created", {{"key", s.key}});
  return true;
}

void Vitrd::loseOverlay(Surface& s, const std::string& reason) {
  logging::say("overlay", logging::Level::warn, "overlay %s lost (%s); recreating it", s.key.c_str(),
               reason.c_str());
  logging::event("overlay", "lost", {{"key", s.key}, {"reason", reason}});
  if (s.overlay != 0) runtime.vrOverlay->DestroyOverlay(s.overlay);
  s.overlay = 0;
  releaseRing(s);
  s.mouseScaleSet[0] = s.mouseScaleSet[1] = 0;
  s.submitFails = 0;
  logging::forget(s.textureSaid);
  uint64_t now = monoNowNs();
  markChange(now);
  if (countLoss(overlayLosses, now)) overlaysFailing = true;
}

void Vitrd::checkOverlaysPresent() {
  for (auto& s : surfaces) {
    if (s->overlay == 0) continue;
    vr::VROverlayHandle_t found = 0;
    if (runtime.vrOverlay->FindOverlay(s->key.c_str(), &found) != vr::VROverlayError_None ||
        found != s->overlay)
      loseOverlay(*s, "overlay vanished");
  }
}

void Vitrd::markChange(uint64_t now) {
  redraw = true;
  statusDirty = true;
  changeNs = now;
}

}  // namespace tzo::vitrd

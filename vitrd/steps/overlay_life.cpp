// The daemon's own overlays: creation with a five-second retry and the wait at the runtime's
// overlay limit, loss and rebuild, and the vanish check. vitrd never places or shows its overlays;
// it creates them, marks them premultiplied, gives them a width and submits textures.
#include "steps/overlay_life.h"

#include "log.h"
#include "log_event.h"
#include "overlay_link.h"

namespace tzo::vitrd {

bool ensureOverlay(vr::IVROverlay* overlays, OverlayLife& life, Surface& s, uint64_t now) {
  if (s.overlay != 0) return true;
  if (!creationAllowed(life, {s.createFails, s.lastCreateNs}, now)) return false;
  s.lastCreateNs = now;
  OverlayCreation made = createOwnOverlay(overlays, s.key, friendlyName(s.spec.name));
  if (made.error != vr::VROverlayError_None) {
    const bool limit = made.error == vr::VROverlayError_OverlayLimitExceeded;
    // The limit is said when it is met, not once for every surface past it.
    const bool limitNews = creationRefused(life, limit, now);
    if (limit ? limitNews : s.createFails == 0)
      logging::say("overlay", logging::Level::warn, "CreateOverlay(%s): %s (retrying every 5 s)",
                   s.key.c_str(), overlays->GetOverlayErrorNameFromEnum(made.error));
    s.createFails++;
    logging::event("overlay", "create_failed", {{"key", s.key}, {"limit", limit}});
    s.overlay = 0;
    // A key another application holds will not come free by waiting: it counts as a loss, so that
    // it ends the process for a fresh start like overlays that keep failing. A KeyInUse with no
    // overlay under the key is retried like any other failure.
    if (made.keyHeldByOther) countLoss(life, now);
    return false;
  }
  s.overlay = made.handle;
  s.createFails = 0;
  overlayRoomMade(life);
  s.mouseScaleSet[0] = s.mouseScaleSet[1] = 0;
  logging::say("overlay", logging::Level::info, "created overlay %s", s.key.c_str());
  logging::event("overlay", "created", {{"key", s.key}});
  return true;
}

void loseOverlay(vr::IVROverlay* overlays, OverlayLife& life, const RingRelease& ring, Surface& s,
                 const std::string& reason, uint64_t now) {
  logging::say("overlay", logging::Level::warn, "overlay %s lost (%s); recreating it", s.key.c_str(),
               reason.c_str());
  logging::event("overlay", "lost", {{"key", s.key}, {"reason", reason}});
  if (s.overlay != 0) {
    overlays->DestroyOverlay(s.overlay);
    overlayRoomMade(life);
  }
  s.overlay = 0;
  releaseRing(ring.gfx, ring.unref, s);
  s.mouseScaleSet[0] = s.mouseScaleSet[1] = 0;
  s.submitFails = 0;
  logging::forget(s.textureSaid);
  countLoss(life, now);
}

int loseVanishedOverlays(vr::IVROverlay* overlays, OverlayLife& life, const RingRelease& ring,
                         std::vector<std::unique_ptr<Surface>>& surfaces, uint64_t now) {
  int lost = 0;
  for (auto& s : surfaces) {
    if (s->overlay == 0) continue;
    vr::VROverlayHandle_t found = 0;
    if (overlays->FindOverlay(s->key.c_str(), &found) != vr::VROverlayError_None || found != s->overlay) {
      loseOverlay(overlays, life, ring, *s, "overlay vanished", now);
      lost++;
    }
  }
  return lost;
}

}  // namespace tzo::vitrd

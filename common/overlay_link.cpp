/*
 * Creates overlays and turns the results of texture hand-offs and losses into verdicts. Nothing
 * here keeps state between calls: the caller owns the CreateRetry, the HandOffRun and the queue of
 * losses, and passes times of one monotonic clock. creationDue only reads its record, so the
 * caller has to update fails and lastTryNs after an attempt.
 */
#include "overlay_link.h"

#include <cstdio>

#include "log.h"
#include "utf8.h"

namespace tzo {

namespace {

// Whether the overlay holding `key` was ours, then destroyed (which only its owner can do).
bool reclaimOwnKey(vr::IVROverlay* overlays, const std::string& key, bool& heldByOther) {
  vr::VROverlayHandle_t found = 0;
  if (overlays->FindOverlay(key.c_str(), &found) != vr::VROverlayError_None || found == 0) return false;
  if (overlays->DestroyOverlay(found) != vr::VROverlayError_None) {
    heldByOther = true;
    return false;
  }
  tzo::logging::say("overlay", tzo::logging::Level::warn,
                    "CreateOverlay(%s): the key was held by an overlay of this process (a late creation); "
                    "destroyed it",
                    logSafe(key).c_str());
  return true;
}

}  // namespace

OverlayCreation createOwnOverlay(vr::IVROverlay* overlays, const std::string& key, const std::string& name) {
  OverlayCreation c;
  vr::VROverlayHandle_t handle = 0;
  c.error = overlays->CreateOverlay(key.c_str(), name.c_str(), &handle);
  // A KeyInUse with no overlay under the key is an ordinary failure, retried like any other.
  if (c.error == vr::VROverlayError_KeyInUse && reclaimOwnKey(overlays, key, c.keyHeldByOther)) {
    handle = 0;
    c.error = overlays->CreateOverlay(key.c_str(), name.c_str(), &handle);
  }
  // Success with a zero handle is turned into an error, since a handle of 0 means not created.
  if (c.error == vr::VROverlayError_None && handle == 0) c.error = vr::VROverlayError_InvalidHandle;
  if (c.error != vr::VROverlayError_None) return c;
  c.handle = handle;
  // Both daemons' textures hold premultiplied alpha.
  overlays->SetOverlayFlag(handle, vr::VROverlayFlags_IsPremultiplied, true);
  overlays->SetOverlayWidthInMeters(handle, 1.0f);
  return c;
}

bool creationDue(const CreateRetry& retry, uint64_t nowNs) {
  return retry.fails == 0 || nowNs - retry.lastTryNs >= kOverlayRetryNs;
}

vr::EVROverlayError handOffTexture(vr::IVROverlay* overlays, vr::VROverlayHandle_t overlay,
                                   uint64_t sharedHandle) {
  // The handle travels in the pointer field as a number, not as an address.
  vr::Texture_t tex = {reinterpret_cast<void*>(static_cast<uintptr_t>(sharedHandle)),
                       vr::TextureType_SharedTextureHandle, vr::ColorSpace_Gamma};
  return overlays->SetOverlayTexture(overlay, &tex);
}

HandOffVerdict judgeHandOff(HandOffRun& run, vr::EVROverlayError error, uint64_t nowNs) {
  if (error == vr::VROverlayError_None) {
    run.fails = 0;
    return HandOffVerdict::Shown;
  }
  if (run.fails++ == 0) run.firstFailNs = nowNs;
  if (error == vr::VROverlayError_UnknownOverlay || error == vr::VROverlayError_InvalidHandle)
    return HandOffVerdict::OverlayGone;
  // Failures at 0, 0.2, 0.4, 0.6 and 0.8 s give fails = 5 but span less than 1 s, so the fifth is
  // still Failed; a sixth at 1.1 s is KeepsFailing.
  if (run.fails > 4 && nowNs - run.firstFailNs > kHandOffPersistNs) return HandOffVerdict::KeepsFailing;
  return HandOffVerdict::Failed;
}

bool countOverlayLoss(std::deque<uint64_t>& losses, uint64_t nowNs) {
  // One event that hits several overlays counts once.
  if (!losses.empty() && nowNs - losses.back() < kOverlaySameLossNs) return false;
  losses.push_back(nowNs);
  while (!losses.empty() && nowNs - losses.front() > kOverlayLossWindowNs) losses.pop_front();
  // Losses at 0, 10, 10.5 and 20 s count as three, as 10.5 is too close to 10, and the last
  // returns true; with losses at 0, 10 and 31 s the first has dropped out and two remain.
  return losses.size() > 2;
}

}  // namespace tzo

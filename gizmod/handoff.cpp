// The overlay and the texture hand-off. A hand-off error is printed once per change of error; a
// gone or invalid overlay is recreated at once, other errors after more than 4 failures in a row
// over more than 1 s. More than two losses within 30 s (those within a second of the one before
// counting once) end the daemon with TryLater for a fresh start.
#include <cstdio>

#include "gizmod.h"
#include "log.h"
#include "utf8.h"

namespace tzo::gizmod {

namespace {

constexpr const char* kFriendlyName = "duzAdi";

}  // namespace

bool Gizmod::createOverlay() {
  const OverlayCreation made = createOwnOverlay(vrOverlay, opt.key, kFriendlyName);
  if (!made.handle) {
    logging::say("overlay", logging::Level::error, "CreateOverlay(%s) failed", logSafe(opt.key).c_str());
    return false;
  }
  overlay = made.handle;
  mouseScaleSet = false;
  return true;
}

void Gizmod::destroyOverlay() {
  if (overlay) vrOverlay->DestroyOverlay(overlay);
  overlay = 0;
}

Verdict Gizmod::loseOverlay(const char* reason, uint64_t now) {
  logging::say("overlay", logging::Level::warn, "gizmod: overlay %s lost (%s); recreating it",
               logSafe(opt.key).c_str(), reason);
  destroyOverlay();
  handOffs = {};
  if (countOverlayLoss(overlayLosses, now)) {
    logging::say("overlay", logging::Level::warn,
                 "gizmod: overlay keeps failing (%zu losses in 30 s); exiting for a fresh start",
                 overlayLosses.size());
    return stopWith(ExitCode::TryLater);
  }
  return createOverlay() ? kGoOn : stopWith(ExitCode::TryLater);
}

FrameOutcome Gizmod::handOff(uint64_t now) {
  const vr::EVROverlayError err = handOffTexture(vrOverlay, overlay, ring[ringIdx].handle);
  const HandOffVerdict verdict = judgeHandOff(handOffs, err, now);
  if (verdict == HandOffVerdict::Shown) {
    logging::forget(submitErrorSaid);
    return {true, kGoOn};
  }
  const char* name = vrOverlay->GetOverlayErrorNameFromEnum(err);
  if (logging::changed(submitErrorSaid, int64_t(err)))
    logging::say("overlay", logging::Level::error, "SetOverlayTexture: %s", name);
  if (verdict == HandOffVerdict::OverlayGone) return {false, loseOverlay(name, now)};
  if (verdict == HandOffVerdict::KeepsFailing) return {false, loseOverlay("texture hand-offs keep failing", now)};
  return {false, kGoOn};
}

}  // namespace tzo::gizmod

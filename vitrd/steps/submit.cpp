// Texture submission of one surface with its failure policy: a gone or invalid overlay is rebuilt
// at once, other persistent failures after more than 4 in a row over more than 1 s; the mouse scale
// follows the rendered view size, and the first texture after creation is reported once.
#include <cstdio>

#include "log.h"
#include "dma_import.h"
#include "log_event.h"
#include "overlay_link.h"
#include "state/vitrd.h"
#include "steps/overlay_life.h"

namespace tzo::vitrd {

void submitSurface(const SurfaceLink& link, PendingChange& pending, uint64_t& lastSubmitNs, Surface& s) {
  if (s.submitIdx < 0 || s.overlay == 0) return;
  const DmaTarget& t = s.targets[s.submitIdx];
  vr::EVROverlayError err = handOffTexture(link.overlays, s.overlay, t.handle);
  uint64_t now = monoNowNs();
  HandOffRun run{s.submitFails, s.firstSubmitFailNs};
  HandOffVerdict verdict = judgeHandOff(run, err, now);
  s.submitFails = run.fails;
  s.firstSubmitFailNs = run.firstFailNs;
  if (verdict != HandOffVerdict::Shown) {
    if (s.submitFails <= 3)
      logging::say("overlay", logging::Level::error, "SetOverlayTexture(%s): %s", s.key.c_str(),
                   link.overlays->GetOverlayErrorNameFromEnum(err));
    logging::event("overlay", "submit_failed",
                   {{"key", s.key}, {"error", link.overlays->GetOverlayErrorNameFromEnum(err)}});
    const RingRelease ring{link.gfx, unrefWith(link.ipc)};
    if (verdict == HandOffVerdict::OverlayGone)
      loseOverlay(link.overlays, link.life, ring, s, link.overlays->GetOverlayErrorNameFromEnum(err),
                  now);
    else if (verdict == HandOffVerdict::KeepsFailing)
      loseOverlay(link.overlays, link.life, ring, s, "texture submits keep failing", now);
    if (verdict == HandOffVerdict::OverlayGone || verdict == HandOffVerdict::KeepsFailing) pending.mark(now);
    return;
  }
  s.lastSubmitNs = lastSubmitNs = now;
  int views = s.eyes < 1 ? 1 : s.eyes;
  if (t.width != s.mouseScaleSet[0] || t.height != s.mouseScaleSet[1]) {
    vr::HmdVector2_t scale = {{float(t.width / views), float(t.height)}};
    link.overlays->SetOverlayMouseScale(s.overlay, &scale);
    s.mouseScaleSet[0] = t.width;
    s.mouseScaleSet[1] = t.height;
  }
  if (logging::changed(s.textureSaid, int64_t(0))) {
    uint32_t w = 0, h = 0;
    vr::EVROverlayError sizeErr = link.overlays->GetOverlayTextureSize(s.overlay, &w, &h);
    vr::HmdVector2_t mouse = {{0, 0}};
    link.overlays->GetOverlayMouseScale(s.overlay, &mouse);
    logging::say("overlay", logging::Level::info,
                 "first texture on %s: SteamVR reports %ux%u (%s), mouse scale %.0fx%.0f", s.key.c_str(), w,
                 h, link.overlays->GetOverlayErrorNameFromEnum(sizeErr), mouse.v[0], mouse.v[1]);
    logging::event("overlay", "first_texture", {{"key", s.key}});
  }
}

}  // namespace tzo::vitrd

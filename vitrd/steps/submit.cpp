// Texture submission of one surface with its failure policy: a gone or invalid overlay is rebuilt
// at once, other persistent failures after more than 4 in a row over more than 1 s; the mouse scale
// follows the rendered view size, and the first texture after creation is reported once.
#include <cstdio>

#include "log.h"
#include "log_event.h"
#include "overlay_link.h"
#include "state/vitrd.h"
#include "steps/overlay_life.h"

namespace tzo::vitrd {

void Vitrd::submitSurface(Surface& s) {
  if (s.submitIdx < 0 || s.overlay == 0) return;
  const DmaTarget& t = s.targets[s.submitIdx];
  vr::EVROverlayError err = handOffTexture(runtime.vrOverlay, s.overlay, t.handle);
  uint64_t now = monoNowNs();
  HandOffRun run{s.submitFails, s.firstSubmitFailNs};
  HandOffVerdict verdict = judgeHandOff(run, err, now);
  s.submitFails = run.fails;
  s.firstSubmitFailNs = run.firstFailNs;
  if (verdict != HandOffVerdict::Shown) {
    if (s.submitFails <= 3)
      logging::say("overlay", logging::Level::error, "SetOverlayTexture(%s): %s", s.key.c_str(),
                   runtime.vrOverlay->GetOverlayErrorNameFromEnum(err));
    logging::event("overlay", "submit_failed",
                   {{"key", s.key}, {"error", runtime.vrOverlay->GetOverlayErrorNameFromEnum(err)}});
    const RingRelease ring{gfx, unref()};
    if (verdict == HandOffVerdict::OverlayGone)
      loseOverlay(runtime.vrOverlay, overlays, ring, s, runtime.vrOverlay->GetOverlayErrorNameFromEnum(err),
                  now);
    else if (verdict == HandOffVerdict::KeepsFailing)
      loseOverlay(runtime.vrOverlay, overlays, ring, s, "texture submits keep failing", now);
    if (verdict == HandOffVerdict::OverlayGone || verdict == HandOffVerdict::KeepsFailing) pending.mark(now);
    return;
  }
  s.lastSubmitNs = lastSubmitNs = now;
  int views = s.eyes < 1 ? 1 : s.eyes;
  if (t.width != s.mouseScaleSet[0] || t.height != s.mouseScaleSet[1]) {
    vr::HmdVector2_t scale = {{float(t.width / views), float(t.height)}};
    runtime.vrOverlay->SetOverlayMouseScale(s.overlay, &scale);
    s.mouseScaleSet[0] = t.width;
    s.mouseScaleSet[1] = t.height;
  }
  if (logging::changed(s.textureSaid, int64_t(0))) {
    uint32_t w = 0, h = 0;
    vr::EVROverlayError sizeErr = runtime.vrOverlay->GetOverlayTextureSize(s.overlay, &w, &h);
    vr::HmdVector2_t mouse = {{0, 0}};
    runtime.vrOverlay->GetOverlayMouseScale(s.overlay, &mouse);
    logging::say("overlay", logging::Level::info,
                 "first texture on %s: SteamVR reports %ux%u (%s), mouse scale %.0fx%.0f", s.key.c_str(), w,
                 h, runtime.vrOverlay->GetOverlayErrorNameFromEnum(sizeErr), mouse.v[0], mouse.v[1]);
    logging::event("overlay", "first_texture", {{"key", s.key}});
  }
}

}  // namespace tzo::vitrd

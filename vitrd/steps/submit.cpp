// Texture submission of one surface with its failure policy: a gone or invalid overlay is rebuilt
// at once, other persistent failures after more than 4 in a row over more than 1 s; the mouse scale
// follows the rendered view size, and the first texture after creation is reported once.
#include <cstdio>

#include "state/vitrd.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kPersistNs = 1000000000ull;

}  // namespace

void Vitrd::submitSurface(Surface& s) {
  if (s.submitIdx < 0 || s.overlay == 0) return;
  const DmaTarget& t = s.targets[s.submitIdx];
  vr::Texture_t tex = {reinterpret_cast<void*>(static_cast<uintptr_t>(t.handle)),
                       vr::TextureType_SharedTextureHandle, vr::ColorSpace_Gamma};
  vr::EVROverlayError err = runtime.vrOverlay->SetOverlayTexture(s.overlay, &tex);
  uint64_t now = monoNowNs();
  if (err != vr::VROverlayError_None) {
    if (s.submitFails++ == 0) s.firstSubmitFailNs = now;
    if (s.submitFails <= 3)
      std::printf("SetOverlayTexture(%s): %s\n", s.key.c_str(),
                  runtime.vrOverlay->GetOverlayErrorNameFromEnum(err));
    if (err == vr::VROverlayError_UnknownOverlay || err == vr::VROverlayError_InvalidHandle)
      loseOverlay(s, runtime.vrOverlay->GetOverlayErrorNameFromEnum(err));
    else if (s.submitFails > 4 && now - s.firstSubmitFailNs > kPersistNs)
      loseOverlay(s, "texture submits keep failing");
    return;
  }
  s.submitFails = 0;
  s.lastSubmitNs = lastSubmitNs = now;
  int views = s.eyes < 1 ? 1 : s.eyes;
  if (t.width != s.mouseScaleSet[0] || t.height != s.mouseScaleSet[1]) {
    vr::HmdVector2_t scale = {{float(t.width / views), float(t.height)}};
    runtime.vrOverlay->SetOverlayMouseScale(s.overlay, &scale);
    s.mouseScaleSet[0] = t.width;
    s.mouseScaleSet[1] = t.height;
  }
  if (!s.textureReported) {
    uint32_t w = 0, h = 0;
    vr::EVROverlayError sizeErr = runtime.vrOverlay->GetOverlayTextureSize(s.overlay, &w, &h);
    vr::HmdVector2_t mouse = {{0, 0}};
    runtime.vrOverlay->GetOverlayMouseScale(s.overlay, &mouse);
    std::printf("first texture on %s: SteamVR reports %ux%u (%s), mouse scale %.0fx%.0f\n", s.key.c_str(), w,
                h, runtime.vrOverlay->GetOverlayErrorNameFromEnum(sizeErr), mouse.v[0], mouse.v[1]);
    s.textureReported = true;
  }
}

}  // namespace tzo::vitrd

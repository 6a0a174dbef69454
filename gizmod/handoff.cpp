// The overlay and the texture hand-off. A hand-off error is printed once per change of error; a
// gone or invalid overlay is recreated at once, other errors after more than 4 failures in a row
// over more than 1 s. More than two losses within 30 s (those within a second of the one before
// counting once) end the daemon with 75 for a fresh start.
#include <cstdio>

#include "gizmod.h"
#include "utf8.h"

namespace {

constexpr uint64_t kSec = 1000000000ull;
constexpr uint64_t kLossWindowNs = 30 * kSec;
constexpr uint64_t kSameLossNs = kSec;
constexpr const char* kFriendlyName = "duzAdi";

}  // namespace

bool Gizmod::createOverlay() {
  vr::VROverlayHandle_t handle = 0;
  if (vrOverlay->CreateOverlay(opt.key.c_str(), kFriendlyName, &handle) != vr::VROverlayError_None ||
      !handle) {
    std::printf("CreateOverlay(%s) failed\n", logSafe(opt.key).c_str());
    return false;
  }
  overlay = handle;
  vrOverlay->SetOverlayFlag(handle, vr::VROverlayFlags_IsPremultiplied, true);
  vrOverlay->SetOverlayWidthInMeters(handle, 1.0f);
  mouseScaleSet = false;
  return true;
}

void Gizmod::stopWith(int code) {
  exitCode = code;
  stopping = true;
}

void Gizmod::loseOverlay(const char* reason, uint64_t now) {
  std::printf("gizmod: overlay %s lost (%s); recreating it\n", logSafe(opt.key).c_str(), reason);
  if (overlay) vrOverlay->DestroyOverlay(overlay);
  overlay = 0;
  submitFails = 0;
  // Failures in quick succession (one fault of the runtime) count as one loss.
  if (overlayLosses.empty() || now - overlayLosses.back() >= kSameLossNs) overlayLosses.push_back(now);
  while (!overlayLosses.empty() && now - overlayLosses.front() > kLossWindowNs) overlayLosses.pop_front();
  if (overlayLosses.size() > 2) {
    std::printf("gizmod: overlay keeps failing (%zu losses in 30 s); exiting for a fresh start\n",
                overlayLosses.size());
    stopWith(75);
    return;
  }
  if (!createOverlay()) stopWith(75);
}

bool Gizmod::handOff(uint64_t now) {
  const DmaTarget& t = ring[ringIdx];
  vr::Texture_t tex = {reinterpret_cast<void*>(static_cast<uintptr_t>(t.handle)),
                       vr::TextureType_SharedTextureHandle, vr::ColorSpace_Gamma};
  vr::EVROverlayError err = vrOverlay->SetOverlayTexture(overlay, &tex);
  if (err == vr::VROverlayError_None) {
    lastSubmitError = 0;
    submitFails = 0;
    return true;
  }
  const char* name = vrOverlay->GetOverlayErrorNameFromEnum(err);
  if (int(err) != lastSubmitError) std::printf("SetOverlayTexture: %s\n", name);
  lastSubmitError = int(err);
  if (submitFails++ == 0) firstSubmitFailNs = now;
  if (err == vr::VROverlayError_UnknownOverlay || err == vr::VROverlayError_InvalidHandle)
    loseOverlay(name, now);
  else if (submitFails > 4 && now - firstSubmitFailNs > kSec)
    loseOverlay("texture hand-offs keep failing", now);
  return false;
}

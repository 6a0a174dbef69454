// The daemon's own overlays: creation with a five-second retry, loss and rebuild, the vanish check
// and the guard that ends the process when overlays keep failing. vitrd never places or shows its
// overlays; it creates them, marks them premultiplied, gives them a width and submits textures.
#include "overlay/overlay.h"

#include <openvr.h>

#include <cstdio>

#include "state/vitrd.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kRetryNs = 5000000000ull;
constexpr uint64_t kLossWindowNs = 30000000000ull;
constexpr uint64_t kSameLossNs = 1000000000ull;

// Counts a loss in `losses` (one per second at most, aged out after 30 s); true when three within
// 30 s say the overlays keep failing.
bool countLoss(std::deque<uint64_t>& losses, uint64_t now) {
  // One event that hits several surfaces counts once.
  if (!losses.empty() && now - losses.back() < kSameLossNs) return false;
  losses.push_back(now);
  while (!losses.empty() && now - losses.front() > kLossWindowNs) losses.pop_front();
  if (losses.size() <= 2) return false;
  std::printf("overlays keep failing (%zu losses in 30 s); exiting for a fresh start\n", losses.size());
  return true;
}

// What a KeyInUse creation found under its key.
enum class KeyHolder { Ours, Other, Nobody };

// A creation whose call timed out (a stopped runtime) may still be carried out late, leaving the
// key taken by an overlay of this very process: every later creation would get KeyInUse. Only the
// owner can destroy an overlay, so a successful destroy proves it was ours and frees the key.
KeyHolder reclaimKey(vr::IVROverlay* overlay, const std::string& key) {
  vr::VROverlayHandle_t found = 0;
  if (overlay->FindOverlay(key.c_str(), &found) != vr::VROverlayError_None || found == 0)
    return KeyHolder::Nobody;
  if (overlay->DestroyOverlay(found) != vr::VROverlayError_None) return KeyHolder::Other;
  std::printf(
      "CreateOverlay(%s): the key was held by an overlay of this process (a late creation); "
      "destroyed it\n",
      key.c_str());
  return KeyHolder::Ours;
}

}  // namespace

std::string friendlyName(const std::string& surfaceName) {
  const std::string head = "Tzovane glass (", tail = ")";
  const size_t room = vr::k_unVROverlayMaxNameLength - 1 - head.size() - tail.size();
  if (surfaceName.size() <= room) return head + surfaceName + tail;
  // The runtime refuses a longer name: cut at a character boundary and mark the cut.
  size_t cut = room - 3;
  while (cut > 0 && (static_cast<unsigned char>(surfaceName[cut]) & 0xC0) == 0x80) cut--;
  return head + surfaceName.substr(0, cut) + "..." + tail;
}

bool Vitrd::ensureOverlay(Surface& s) {
  if (s.overlay != 0) return true;
  uint64_t now = monoNowNs();
  if (s.createFails > 0 && now - s.lastCreateNs < kRetryNs) return false;
  s.lastCreateNs = now;
  vr::VROverlayHandle_t handle = 0;
  const std::string name = friendlyName(s.spec.name);
  vr::EVROverlayError err = vrOverlay->CreateOverlay(s.key.c_str(), name.c_str(), &handle);
  KeyHolder holder = KeyHolder::Nobody;
  if (err == vr::VROverlayError_KeyInUse) holder = reclaimKey(vrOverlay, s.key);
  if (holder == KeyHolder::Ours) err = vrOverlay->CreateOverlay(s.key.c_str(), name.c_str(), &handle);
  if (err != vr::VROverlayError_None) {
    if (s.createFails++ == 0)
      std::printf("CreateOverlay(%s): %s (retrying every 5 s)\n", s.key.c_str(),
                  vrOverlay->GetOverlayErrorNameFromEnum(err));
    s.overlay = 0;
    // A key another application holds will not come free by waiting: it counts as a loss, so that
    // it ends the process for a fresh start like overlays that keep failing. A KeyInUse with no
    // overlay under the key is retried like any other failure.
    if (holder == KeyHolder::Other && countLoss(overlayLosses, now)) overlaysFailing = true;
    return false;
  }
  s.overlay = handle;
  s.createFails = 0;
  s.mouseScaleSet[0] = s.mouseScaleSet[1] = 0;
  // The glass texture holds premultiplied alpha.
  vrOverlay->SetOverlayFlag(handle, vr::VROverlayFlags_IsPremultiplied, true);
  vrOverlay->SetOverlayWidthInMeters(handle, 1.0f);
  std::printf("created overlay %s\n", s.key.c_str());
  return true;
}

void Vitrd::loseOverlay(Surface& s, const std::string& reason) {
  std::printf("overlay %s lost (%s); recreating it\n", s.key.c_str(), reason.c_str());
  if (s.overlay != 0) vrOverlay->DestroyOverlay(s.overlay);
  s.overlay = 0;
  releaseRing(s);
  s.mouseScaleSet[0] = s.mouseScaleSet[1] = 0;
  s.submitFails = 0;
  s.textureReported = false;
  uint64_t now = monoNowNs();
  markChange(now);
  if (countLoss(overlayLosses, now)) overlaysFailing = true;
}

void Vitrd::checkOverlaysPresent() {
  for (auto& s : surfaces) {
    if (s->overlay == 0) continue;
    vr::VROverlayHandle_t found = 0;
    if (vrOverlay->FindOverlay(s->key.c_str(), &found) != vr::VROverlayError_None || found != s->overlay)
      loseOverlay(*s, "overlay vanished");
  }
}

void Vitrd::markChange(uint64_t now) {
  redraw = true;
  statusDirty = true;
  changeNs = now;
}

}  // namespace tzo::vitrd

// Helpers of the overlay lifecycle that do not need the daemon record: the loss count, the key
// reclaimed from a late creation, the overlay's name.
#include "overlay/overlay.h"

#include <openvr.h>

#include <cstdio>


namespace tzo::vitrd {

namespace {

constexpr uint64_t kLossWindowNs = 30000000000ull;
constexpr uint64_t kSameLossNs = 1000000000ull;

}  // namespace

bool countLoss(std::deque<uint64_t>& losses, uint64_t now) {
  // One event that hits several surfaces counts once.
  if (!losses.empty() && now - losses.back() < kSameLossNs) return false;
  losses.push_back(now);
  while (!losses.empty() && now - losses.front() > kLossWindowNs) losses.pop_front();
  if (losses.size() <= 2) return false;
  std::printf("overlays keep failing (%zu losses in 30 s); exiting for a fresh start\n", losses.size());
  return true;
}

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

std::string friendlyName(const std::string& surfaceName) {
  const std::string head = "Tzovane glass (", tail = ")";
  const size_t room = vr::k_unVROverlayMaxNameLength - 1 - head.size() - tail.size();
  if (surfaceName.size() <= room) return head + surfaceName + tail;
  // The runtime refuses a longer name: cut at a character boundary and mark the cut.
  size_t cut = room - 3;
  while (cut > 0 && (static_cast<unsigned char>(surfaceName[cut]) & 0xC0) == 0x80) cut--;
  return head + surfaceName.substr(0, cut) + "..." + tail;
}

}  // namespace tzo::vitrd

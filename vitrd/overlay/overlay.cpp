// Helpers of the overlay lifecycle that do not need the daemon record: the loss count's line and
// the overlay's name.
#include "overlay/overlay.h"

#include <openvr.h>

#include <cstdio>

#include "log.h"
#include "overlay_link.h"

namespace tzo::vitrd {

bool countLoss(std::deque<uint64_t>& losses, uint64_t now) {
  if (!countOverlayLoss(losses, now)) return false;
  logging::say("overlay", logging::Level::warn,
               "overlays keep failing (%zu losses in 30 s); exiting for a fresh start", losses.size());
  return true;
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

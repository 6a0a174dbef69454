// Helpers of the overlay lifecycle that need no surface: the loss count's line and verdict, the wait
// at the runtime's overlay limit, and the overlay's name.
#include "overlay/overlay.h"

#include <openvr.h>

namespace tzo::vitrd {

bool countLoss(OverlayLife& life, uint64_t now) {
  if (!countOverlayLoss(life.losses, now)) return false;
  logging::say("overlay", logging::Level::warn,
               "overlays keep failing (%zu losses in 30 s); exiting for a fresh start", life.losses.size());
  life.failing = true;
  return true;
}

bool creationAllowed(OverlayLife& life, const CreateRetry& own, uint64_t now) {
  // Callers pass the time their step began, so a later step may come with an earlier time than
  // the last try: that is no time passed, not a wrapped-around eternity.
  if (own.fails > 0 && now < own.lastTryNs) return false;
  if (!creationDue(own, now)) return false;
  if (!life.limitMet) return true;
  if (now < life.lastProbeNs + kOverlayRetryNs) return false;
  life.lastProbeNs = now;
  return true;
}

bool creationRefused(OverlayLife& life, bool limit, uint64_t now) {
  if (!limit) return false;
  if (!life.limitMet) life.lastProbeNs = now;
  life.limitMet = true;
  return logging::changed(life.limitSaid, int64_t(1));
}

void overlayRoomMade(OverlayLife& life) {
  life.limitMet = false;
  logging::changed(life.limitSaid, int64_t(0));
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

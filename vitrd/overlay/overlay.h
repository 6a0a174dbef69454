// The overlay lifecycle's own state and the helpers around it that need no surface: the losses and
// the verdict they give, the wait at the runtime's overlay limit, and the overlay's name.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "log.h"
#include "overlay_link.h"

namespace tzo::vitrd {

struct OverlayLife {
  std::deque<uint64_t> losses;  // the counted losses of the last 30 s (countOverlayLoss)
  // The verdict: losses came too often for this instance to go on. The loop takes it and stops
  // the daemon with 75.
  bool failing = false;
  // The runtime's overlay limit was met. Until a creation succeeds or one of our overlays is freed,
  // the surfaces without an overlay wait and one probe retries every kOverlayRetryNs: the first
  // waiting surface asked once that time has passed since the last probe.
  bool limitMet = false;
  uint64_t lastProbeNs = 0;
  logging::Change limitSaid;  // the limit's line, said when the limit is met after being clear
};

// countOverlayLoss (overlay_link.h) into the lifecycle's losses; when three losses within 30 s say
// the overlays keep failing, its line and the verdict. True then.
bool countLoss(OverlayLife& life, uint64_t now);

// Whether a surface without an overlay, whose own retry is `own`, may try a creation now. While the
// limit is met only the probe may: a true answer then takes the probe's turn.
bool creationAllowed(OverlayLife& life, const CreateRetry& own, uint64_t now);
// A creation came back: `limit` when the runtime's overlay limit refused it. Whether the limit's
// line is to be said (the limit was clear before).
bool creationRefused(OverlayLife& life, bool limit, uint64_t now);
// A creation succeeded, or one of our overlays was destroyed: the surfaces waiting at the limit
// try again, each at its own retry time.
void overlayRoomMade(OverlayLife& life);

// "Tzovane glass (" + name + ")": the name SteamVR shows for a surface's overlay.
std::string friendlyName(const std::string& surfaceName);

}  // namespace tzo::vitrd

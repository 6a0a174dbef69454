// Helpers of the overlay lifecycle that do not need the daemon record.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace tzo::vitrd {

// countOverlayLoss (overlay_link.h), and when three losses within 30 s say the overlays keep
// failing, its line; true then.
bool countLoss(std::deque<uint64_t>& losses, uint64_t now);

// "Tzovane glass (" + name + ")": the name SteamVR shows for a surface's overlay.
std::string friendlyName(const std::string& surfaceName);

}  // namespace tzo::vitrd

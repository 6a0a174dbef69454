// Helpers of the overlay lifecycle that do not need the daemon record.
#pragma once

#include <string>

namespace tzo::vitrd {

// "Tzovane glass (" + name + ")": the name SteamVR shows for a surface's overlay.
std::string friendlyName(const std::string& surfaceName);

}  // namespace tzo::vitrd

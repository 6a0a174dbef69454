// Helpers of the overlay lifecycle that do not need the daemon record.
#pragma once

#include <openvr.h>

#include <cstdint>
#include <deque>
#include <string>

namespace tzo::vitrd {

// Counts a loss in `losses` (one per second at most, aged out after 30 s); true when three within
// 30 s say the overlays keep failing (and prints that line).
bool countLoss(std::deque<uint64_t>& losses, uint64_t now);

// What a KeyInUse creation found under its key.
enum class KeyHolder { Ours, Other, Nobody };

// A creation whose call timed out (a stopped runtime) may still be carried out late, leaving the
// key taken by an overlay of this very process: every later creation would get KeyInUse. Only the
// owner can destroy an overlay, so a successful destroy proves it was ours and frees the key.
KeyHolder reclaimKey(vr::IVROverlay* overlay, const std::string& key);

// "Tzovane glass (" + name + ")": the name SteamVR shows for a surface's overlay.
std::string friendlyName(const std::string& surfaceName);

}  // namespace tzo::vitrd

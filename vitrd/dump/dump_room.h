// The room map dump: the filled map the glass samples as an RGB PNG, and the known mask of the
// current integrated map as a one-channel PNG next to it, for looking at what the camera has seen.
#pragma once

#include <string>

namespace tzo::vitrd {

struct Room;

// Writes the filled map to `path` and the known mask to knownMaskPath(path), creating the
// directory, then prints "dumped room map P and K (N% of texels seen, U updates)". A directory that
// cannot be made, a map that cannot be read as bytes, or a file that cannot be written prints one
// line naming it and the reason instead. True when both files were written.
bool dumpRoom(Room& room, const std::string& path);

}  // namespace tzo::vitrd

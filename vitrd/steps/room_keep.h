// Keeping the room map across daemon restarts: saving it to the room map file while the daemon
// runs and at shutdown, and restoring it at start-up. Never with a test backdrop, whose room is
// not the wearer's.
#pragma once

#include <string>

#include "room/room_file.h"
#include "state/backdrop.h"
#include "state/room_state.h"

namespace tzo::vitrd {

// Start-up, right after Room::init: loads the file into the current map when it is a map of the
// room's size, takes its centre when it has one, fills, and prints "room map restored from ...".
// A missing or bad file is ignored silently and the room starts empty. False when nothing was
// restored.
bool restoreRoom(Room& room, const Backdrop& backdrop, const std::string& path = kRoomFile);

// Saves the map when it has been integrated since the last successful save (creating the file's
// directory first) and remembers the integration count on success. True when a save happened.
bool keepRoom(RoomState& room, const Backdrop& backdrop, const std::string& path = kRoomFile);

}  // namespace tzo::vitrd

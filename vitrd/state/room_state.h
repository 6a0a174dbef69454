// The room: the map the feed paints, what its integration has done, and its keeping in the room
// map file. The map's GPU objects are made by Room::init at start-up (or by the test room) and
// released by Room::release at teardown, with the context current.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/gpu_timer.h"
#include "room/room.h"

namespace tzo::vitrd {

struct RoomState {
  Room map;
  GpuTimer timer;            // the integration's GPU time
  uint64_t skipped = 0;      // frames not painted: an unsettled view or no pose near the exposure
  uint64_t firstFeedNs = 0;  // the first painted frame (0 = none yet)
  bool changed = false;      // painted since the last frame drew the glass
  bool testRoomMade = false;
  // Keeping: the integration count of the last successful save, why the file's path was last
  // refused (printed once), and the last save attempt.
  uint64_t savedUpdates = 0;
  std::string saveRefusal;
  uint64_t lastKeepNs = 0;
};

}  // namespace tzo::vitrd

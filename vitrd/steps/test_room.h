// The test backdrop: a procedural room written into the room map once, seen from a fixed head, so
// that the glass can be judged and dumped reproducibly without a camera or real surroundings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "overlay/mask_quad.h"
#include "pose.h"
#include "program.h"
#include "state/backdrop.h"
#include "state/feed_state.h"
#include "state/room_state.h"
#include "steps/masks.h"
#include "steps/steam_geometry.h"

namespace tzo::vitrd {

// "test backdrop: no camera, fixed head at ... (eye offset ...), window 1.43 m ahead\n".
std::string testBackdropLine(const Options& opt);

// The feed masks of the visible surfaces seen from `head` (quads with their margins, spec masks,
// world masks), as the feed's masks are built; the "room-hole" pattern leaves them unknown.
// The surfaces are placed through `link`.
std::vector<MaskQuad> testBackdropMasks(const MaskSources& from, PlacementLink& link, const Pose& head,
                                        uint64_t now);

// What painting the test room reads and changes: the room, the feed's luminance, the test room's
// program, the backdrop's pattern and hole, and the masks' sources with the placement link.
struct TestRoomParts {
  RoomState& room;
  FeedState& feed;
  Program& program;
  const Backdrop& backdrop;
  MaskSources masks;
  PlacementLink& link;
};

// Paints the test room into the map, fills it, sets the feed luminance from the room, prints
// "test room ...: N% known, mean luma L" and marks the test room made.
void makeTestRoom(const TestRoomParts& parts, const Pose& head, uint64_t now);

}  // namespace tzo::vitrd

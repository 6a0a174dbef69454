#include "steps/test_room.h"

#include <cstdio>

#include "log.h"
#include "state/vitrd.h"
#include "steps/masks.h"

namespace tzo::vitrd {

std::string testBackdropLine(const Options& opt) {
  char line[200];
  std::snprintf(line, sizeof line,
                "test backdrop: no camera, fixed head at %.2f %.2f %.2f (eye offset %.2f %.2f %.2f), "
                "window 1.43 m ahead\n",
                kTestHead.x, kTestHead.y, kTestHead.z, opt.testHead[0], opt.testHead[1], opt.testHead[2]);
  return line;
}

std::vector<MaskQuad> testBackdropMasks(const MaskSources& from, PlacementLink& link, const Pose& head,
                                        uint64_t now) {
  // As the feed's masks are built, less the Steam overlays that no surface backs: the glass stands
  // at its fixed place here, wherever the runtime shows the Steam client. Quads beyond the limit
  // are dropped; the program reads only the first ones anyway.
  std::vector<MaskQuad> masks;
  std::vector<Surface*> order = maskOrder(from.surfaces);
  for (Surface* s : order) {
    if (!s->spec.visible) continue;
    refreshGeometry(*s, link, head, now, true);
    if (s->geometryFetched) addSurfaceQuads(from.opt, masks, *s);
  }
  addSpecMasks(from.opt, from.spec, masks, order);
  return masks;
}

void makeTestRoom(const TestRoomParts& parts, const Pose& head, uint64_t now) {
  RoomState& room = parts.room;
  const Backdrop& backdrop = parts.backdrop;
  // The loop's identity poses settle the centre at the fixed head; the hole is cast from there
  // even when the room is painted before the first pose moved it.
  if (!room.map.centreSet) {
    room.map.centre = kTestHead;
    room.map.centreSet = true;
  }
  std::vector<MaskQuad> masks = testBackdropMasks(parts.masks, parts.link, head, now);
  room.map.drawTestRoom(parts.program, roomPattern(backdrop.pattern), backdrop.hole, masks);
  float known = 0, luminance = 0;
  room.map.stats(known, luminance);
  parts.feed.env = luminance > 0.06f ? luminance : 0.06f;
  parts.feed.envValid = true;
  logging::say("room", logging::Level::info, "test room %s%s: %.0f%% known, mean luma %.2f",
               backdrop.pattern == TestBackdrop::Stripes ? "stripes" : "room",
               backdrop.hole ? " (hole behind the UI)" : "", known * 100, luminance);
  room.testRoomMade = true;
  if (room.firstFeedNs == 0) room.firstFeedNs = now;
  room.changed = true;
}

}  // namespace tzo::vitrd

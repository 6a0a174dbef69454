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

std::vector<MaskQuad> testBackdropMasks(Vitrd& v, const Pose& head, uint64_t now) {
  // As the feed's masks are built, less the Steam overlays that no surface backs: the glass stands
  // at its fixed place here, wherever the runtime shows the Steam client. Quads beyond the limit
  // are dropped; the program reads only the first ones anyway.
  std::vector<MaskQuad> masks;
  std::vector<Surface*> order = maskOrder(v);
  for (Surface* s : order) {
    if (!s->spec.visible) continue;
    v.refreshGeometry(*s, head, now, true);
    if (s->geometryFetched) addSurfaceQuads(v, masks, *s);
  }
  addSpecMasks(v, masks, order);
  return masks;
}

void makeTestRoom(Vitrd& v, const Pose& head, uint64_t now) {
  // The loop's identity poses settle the centre at the fixed head; the hole is cast from there
  // even when the room is painted before the first pose moved it.
  if (!v.room.centreSet) {
    v.room.centre = kTestHead;
    v.room.centreSet = true;
  }
  std::vector<MaskQuad> masks = testBackdropMasks(v, head, now);
  v.room.drawTestRoom(v.programs.progTestroom, roomPattern(v.backdrop.pattern), v.backdrop.hole, masks);
  float known = 0, luminance = 0;
  v.room.stats(known, luminance);
  v.env = luminance > 0.06f ? luminance : 0.06f;
  v.envValid = true;
  logging::say("room", logging::Level::info, "test room %s%s: %.0f%% known, mean luma %.2f",
               v.backdrop.pattern == TestBackdrop::Stripes ? "stripes" : "room",
               v.backdrop.hole ? " (hole behind the UI)" : "", known * 100, luminance);
  v.testRoomMade = true;
  if (v.firstFeedNs == 0) v.firstFeedNs = now;
  v.roomChanged = true;
}

}  // namespace tzo::vitrd

// The test backdrop: a procedural room written into the room map once, seen from a fixed head, so
// that the glass can be judged and dumped reproducibly without a camera or real surroundings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "overlay/mask_quad.h"
#include "pose.h"
#include "state/backdrop.h"

namespace tzo::vitrd {

struct Options;
struct Vitrd;

// "test backdrop: no camera, fixed head at ... (eye offset ...), window 1.43 m ahead\n".
std::string testBackdropLine(const Options& opt);

// The feed masks of the visible surfaces seen from `head` (quads with their margins, spec masks,
// world masks), as the feed's masks are built; the "room-hole" pattern leaves them unknown.
std::vector<MaskQuad> testBackdropMasks(Vitrd& v, const Pose& head, uint64_t now);

// Paints the test room into the map, fills it, sets the feed luminance from the room, prints
// "test room ...: N% known, mean luma L" and marks the test room made.
void makeTestRoom(Vitrd& v, const Pose& head, uint64_t now);

}  // namespace tzo::vitrd

// Where one feed frame can change the room map: the map texels whose point on the room sphere the
// camera sees, bounded on the CPU from the feed pose and calibration, so that the integration, the
// copy between the two maps and the fill touch only that part of the map.
#pragma once

#include <vector>

#include "pose.h"
#include "room/feed.h"

namespace tzo::vitrd {

// Texels [x, x + w) x [y, y + h) of a map-sized image, row 0 at the top (framebuffer row 0).
struct MapRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const MapRect&) const = default;
};

// The texels of a w x h map that the room update can paint for a camera at `feedPose` (feed eye to
// standing space) with `calib`, on the sphere of `radius` around `centre`: one rectangle, two when
// the footprint crosses the seam at u = 0 / 1, the full width when it reaches near a pole, and the
// whole map when the camera is not well inside the sphere. Each is widened by a margin for the
// boundary's sampling and the shader's rounding.
std::vector<MapRect> feedFootprint(const Pose& feedPose, const FeedCalib& calib, v3 centre, float radius, int w,
                                   int h);

// Each rectangle of a level w x h mapped onto the next coarser level (cw x ch): halved and widened
// by one texel on every side, clamped to the level. What a 2 x 2 box filter reads of the finer level
// and a bilinear tap of the coarser level reaches both stay inside.
std::vector<MapRect> coarserRects(const std::vector<MapRect>& rects, int w, int h, int cw, int ch);

// The rows the rectangles cover, each across the full width w.
std::vector<MapRect> fullRows(const std::vector<MapRect>& rects, int w);

}  // namespace tzo::vitrd

// What the simulated passthrough camera films: the procedural test room as the wearer's real room
// (room_model.h, placed at kRoomCentre) and, while the dashboard shows, every visible Steam overlay
// in front of it as an opaque quad of kOverlayColour, a colour the room never has, seen through the
// calibrated camera model
// (feed u = su x tangent x + ou, feed v = sv x tangent y + ov, image row 0 at the top).
#pragma once

#include <cstdint>
#include <vector>

#include "pose.h"

using namespace tzo;

namespace vrsim {

// The overlays' colour on camera (sRGB bytes): pure magenta.
constexpr uint8_t kOverlayColour[3] = {255, 0, 255};

struct CameraQuad {
  v3 centre;
  v3 right, up;  // unit axes in the quad's plane
  float halfWidth = 0, halfHeight = 0;
};

struct CameraView {
  Pose camera;  // camera to standing space; the camera looks along its -z, y up
  float su = 0.5617f, ou = 0.4998f, sv = -0.9998f, ov = 0.4997f;
  uint32_t width = 1280, height = 960, stride = 1280 * 3;
  bool black = false;
  bool stripes = false;  // the stripes chart instead of the box room
  std::vector<CameraQuad> quads;
};

bool sameView(const CameraView& a, const CameraView& b);

// Renders the view as RGB24 into `out` (stride x height bytes), spreading rows over `threads`.
void renderCameraFrame(const CameraView& view, uint8_t* out, int threads);

}  // namespace vrsim

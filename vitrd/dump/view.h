// The view dump: a synthetic picture of what the wearer sees of one surface from the head, with the
// room behind it, the cover and the slabs at their depths and optionally a stand-in for Steam's
// page, drawn by the "view" program from the dumped texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pose.h"
#include "program.h"

namespace tzo::vitrd {

struct Surface;

constexpr size_t kMaxViewSlabs = 16;

// One slab as the view draws it (Steam pixels unless noted).
struct ViewSlab {
  float rect[4];  // where the slab is shown: x, y, width, height
  float cell[4];  // its atlas cell in the dumped texture, texture pixels
  float dz;       // metres in front of the surface
  float hole[4];  // the popped element's hole: x0, y0, x1, y1
  float info[4];  // ox, oy, corner radius, 1 when its material is "none"
  float col[4];   // the popped element's colour (sRGB), alpha 1
};

// The plane the view's pixels lie on: Steam pixel (x, y) of the view is O + x U + y V, and each
// pixel shows what the eye sees through that point.
struct ViewPlane {
  v3 O, U, V;
};

// A pinhole camera's picture plane from `eye` aimed at the surface's centre: the surface's own plane
// (O, U, V, normal N toward the viewer) turned about that centre by the shortest rotation that
// makes it face the eye. Seen from off the normal the surface is foreshortened as the wearer sees
// it; seen head-on (the eye on the normal through the centre) the plane is the surface's own.
ViewPlane viewPlane(v3 O, v3 U, v3 V, v3 N, float steamW, float steamH, v3 eye);

// Everything the view program is given.
struct ViewInputs {
  int width = 1, height = 1;  // the image, pixels
  float margin = 48;          // Steam pixels shown around the surface on every side
  float rect[4] = {0, 0, 0, 0};
  v3 O, U, V, N;  // the surface geometry
  ViewPlane plane;  // where the view's pixels lie (viewPlane)
  v3 eye;
  v3 centre;  // the room sphere
  float radius = 2.2f;
  int pattern = -1;  // the test room's pattern, -1 for the room map
  int texW = 0, texH = 0;
  float scale = 1;
  float steamW = 0, steamH = 0;
  float coverDz = 0;
  int content = 0;
  float roomDim = 0;
  std::vector<ViewSlab> slabs;  // at most kMaxViewSlabs, back to front
};

// The margin around a Steam surface of texW x texH: clamp(0.08 x the larger side, 48, 200).
float viewMargin(int texW, int texH);

// The view's slabs: the surface's active slots stably sorted by dz, nearest the surface first, the
// first kMaxViewSlabs of them. `unitM` converts the spec's depths to metres.
std::vector<ViewSlab> viewSlabs(const Surface& s, float unitM);

// What a surface's view shows besides the surface: the eye, the room and the options for it.
struct ViewSources {
  v3 eye;              // the head position
  v3 centre;           // the room map's centre and radius
  float radius = 2.2f;
  int pattern = -1;    // the test room's pattern (roomPattern), -1 for the room map
  int content = 0;     // ViewContent
  float unitM = 1;     // the spec's depth unit, metres
  float roomDim = 0;   // the room's dimming, 0..0.9
};

// The inputs for a surface's view.
ViewInputs viewInputs(const ViewSources& src, const Surface& s);

// Uploads `premultipliedTex` (texW x texH RGBA bytes, row 0 the top), draws the view with `prog`
// (the room map on unit 0, the texture on unit 1) into a target of its own and reads it back as RGB
// bytes, row 0 at the top. False after printing one line when the target cannot be made ("view
// target WxH failed") or read back; every GL object it made is deleted either way.
bool renderView(Program& prog, unsigned roomTexture, const std::vector<uint8_t>& premultipliedTex,
                const ViewInputs& in, std::vector<uint8_t>& rgb);

}  // namespace tzo::vitrd

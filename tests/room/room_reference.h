// CPU evaluations of the room map's rules, for comparison with what the GPU draws: the push-pull
// fill with its row fill, the room statistics, and the test backdrop's procedural room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "overlay/mask_quad.h"
#include "pose.h"

using namespace tzo;
using namespace tzo::vitrd;

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

// A float image, row 0 first.
struct Image {
  int w = 0;
  int h = 0;
  std::vector<Rgba> px;

  Image() = default;
  Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
  Rgba& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

float srgbToLinear(float c);
float linearToSrgb(float c);

// A room map as stored (sRGB-encoded RGBA8 bytes) read as the shaders see it: linear colour, alpha.
Image decodeMap(const std::vector<uint8_t>& bytes, int w, int h);

// Every stage of the fill, as the GPU computes them.
struct FillReference {
  std::vector<Image> push;
  Image sectors;
  Image rows;
  std::vector<Image> pull;
  Image filled;  // level 0: premultiplied known colour plus fill, alpha = known
};
FillReference referenceFill(const Image& map, float emptyGrey);

// known and luminance from the 1 x 1 push level.
void referenceStats(const FillReference& f, float& known, float& luminance);

// GLSL's dirFromEquirect and equirectFromDir.
v3 dirFromEquirect(float u, float v);
void equirectFromDir(v3 d, float& u, float& v);
// The texel of a w x h map whose direction points at `target` from `from`, and its centre's
// direction.
void texelToward(v3 target, int w, int h, int& x, int& y);
v3 texelDir(int x, int y, int w, int h);

// The test room's linear colour for direction d (pattern 0 room, 1 stripes).
v3 testRoomColour(v3 d, int pattern);

// The ray from `from` along d crosses one of the quads strictly inside its extents.
bool rayMasked(v3 from, v3 d, const std::vector<MaskQuad>& masks);

// A camera pose: yaw about +y (positive turns left), then pitch about +x, then roll about -z, at t.
Pose aimedPose(float yaw, float pitch, float roll, v3 t);

// The room update program's view of one map texel for one feed frame: where the texel's point on
// the room sphere falls in the feed, with what edge weight, and whether its camera ray is masked.
struct FeedCamera {
  Pose pose;  // feed eye to standing space
  float su = 0.5617f, ou = 0.4998f, sv = -0.9998f, ov = 0.4997f;
  v3 centre;
  float radius = 2.2f;
  std::vector<MaskQuad> masks;
};
struct FeedHit {
  float qz = 0;        // depth in the feed eye's space (in front when below -0.05)
  float u = 0, v = 0;  // feed uv (only in front)
  float edge = 0;      // the smaller distance of uv to the frame's border (only in front)
  float w = 0;         // the edge weight, 0 behind the camera, outside the frame and when masked
  bool masked = false;
};
FeedHit referenceFeedHit(int x, int y, int w, int h, const FeedCamera& cam);
// The texel after the integration: prev (linear colour, alpha) blended toward the feed colour c.
Rgba referenceBlend(const Rgba& prev, float w, v3 c, float ema);

// The room map: an equirectangular image of the wearer's room in standing space (u azimuth with
// 0.5 straight ahead along -z, v = 0 straight up), painted from the passthrough camera with an
// alpha that says how well each texel is known, and the push-pull fill that turns it into the
// complete, mipmapped filled map the glass refracts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gfx.h"
#include "overlay/mask_quad.h"
#include "pose.h"
#include "gpu/target.h"
#include "program.h"
#include "room/feed.h"
#include "room/footprint.h"

namespace tzo::vitrd {

struct Room {
  int width = 1024;  // 0.3516 degrees per texel
  int height = 512;
  Target maps[2];            // sRGB RGBA8, straight colour, alpha = known; written alternately
  int current = 0;           // the map that holds the latest room
  std::vector<Target> push;  // premultiplied means, (width / 2) x (height / 2) down to 1 x 1
  std::vector<Target> pull;  // one per push level, same sizes
  Target filled;             // sRGB RGBA8 with a full mip chain: what the glass samples
  Target sectors;            // 32 x (height / 2): the known room per row and azimuth sector
  Target rows;               // 32 x (height / 2): the row fill, straight colour
  Target feed;               // the latest feed frame: sRGB RGBA8 with a full mip chain (no framebuffer)
  float ema = 0.22f;         // blend weight of later sightings in the next integration
  Program* progUpdate = nullptr;
  Program* progPush = nullptr;
  Program* progPull = nullptr;
  Program* progRow = nullptr;
  Program* progHfill = nullptr;
  unsigned vao = 0;  // the empty vertex array of the full-viewport triangle
  v3 centre;         // standing space, metres
  bool centreSet = false;
  float radius = 2.2f;      // the room sphere, metres
  float emptyGrey = 0.06f;  // the fill where nothing at all is known: (g, g, 1.08 g)
  uint64_t updates = 0;     // integrations into the map since start
  // Both maps hold the same texels, so an integration need only write its footprint into the other
  // one and copy that back. Whoever rewrites the current map otherwise clears it.
  bool mapsMatch = false;
  std::vector<MapRect> footprint;  // the texels the last integration could change
  int partialFills = 0;            // fills since the last whole one (fillAround)
  unsigned mipFramebuffers[2] = {0, 0};  // read and draw framebuffers of the filled map's mip steps

  // Creates every target, clears the maps to transparent black, builds the pyramid (half-float
  // when the GPU renders to it, else RGBA8) and runs one fill. On failure prints one line to
  // standard error naming the target that could not be completed.
  bool init(const Gfx& gfx, Program& update, Program& pushProg, Program& pullProg, Program& rowProg,
            Program& hfillProg, unsigned vertexArray, float roomRadius);
  // (Re)creates the push and pull pyramids in `format`; false when a framebuffer is incomplete.
  bool buildPyramid(unsigned format);
  // Recomputes the filled map (and its mips) from the current map.
  void fill();
  // The fill after an integration that changed only `rects` of the map: every level of the push and
  // pull pyramids, the row fill's rows, the filled map and its mips only over the rectangles carried
  // down the levels (halved, widened by a texel). The push pyramid and the statistics stay exact,
  // and so does the filled map over the rectangles (its mips to a stored step); elsewhere the filled
  // map keeps the previous fill's values, which lag behind a whole fill's by how far the change of
  // the coarse levels reaches. Every kWholeFillEvery-th call fills whole instead.
  void fillAround(const std::vector<MapRect>& rects);
  // Known fraction of the whole map and mean perceptual luminance of the known part, from the
  // 1 x 1 push level. A failed read-back gives known -1.
  void stats(float& known, float& luminance);
  // Writes the current map and the centre to `path` through a temporary file and a rename. False,
  // with the previous file left in place, when the map cannot be read back or the write fails
  // (the reason in `error` when given).
  bool save(const std::string& path, std::string* error = nullptr);
  // Uploads the first kMaxMaskQuads masks as uQO, uQU, uQV, uQE and their count as uNQ into
  // `prog`, which must be in use.
  void setMasks(Program& prog, const std::vector<MaskQuad>& masks);
  // Paints the test backdrop's room (pattern 0 room, 1 stripes; with `hole` the directions behind
  // a mask stay unknown) into the map that is not current, makes it current, counts it as an
  // integration and fills.
  void drawTestRoom(Program& prog, int pattern, bool hole, const std::vector<MaskQuad>& masks);
  // Uploads an RGBA8 feed frame (rows top first, byte aligned) into the feed texture and regenerates
  // its mips, only the first `levelsRead` levels when that is above 0 (feedLevelsRead: what the
  // integration samples); a frame of another size recreates the texture first.
  void setFeed(const uint8_t* rgba, int w, int h, int levelsRead = 0);
  // Paints the feed texture, as the camera at `feedPose` (feed eye to standing space) saw it, into
  // the map that is not current, skipping texels whose camera ray crosses one of `masks`; that map
  // becomes current and the integration is counted. Nothing happens (false) without a feed frame or
  // a centre. The caller fills afterwards.
  bool integrate(const Pose& feedPose, const FeedCalib& calib, const std::vector<MaskQuad>& masks);
  // Deletes every target; the record can be initialised again.
  void release();

  // The map that the next integration writes.
  Target& other() { return maps[1 - current]; }
  // The pyramid's internal format (RGBA16F or RGBA8).
  unsigned pyramidFormat() const { return push.empty() ? 0 : push.front().internalFormat; }
};

// A partial fill's far texels lag behind by at most the coarse levels' change; this many partial
// fills in a row are followed by a whole one, so that no part of the map lags for long.
inline constexpr int kWholeFillEvery = 8;

// Pyramid level sizes for a map: (width / 2) x (height / 2), then each side halves while above 3
// and becomes 1 otherwise, ending at 1 x 1.
std::vector<std::pair<int, int>> pyramidSizes(int width, int height);

// The feed mip whose texel spans the angle of one map texel: log2 of (map texel angle / feed texel
// angle), at least 0, for a feed `feedWidth` texels wide over the horizontal field of view that the
// calibration's su gives.
float feedLod(float su, int feedWidth, int mapWidth);
// The feed levels a trilinear fetch at `lod` reads: the two around it.
int feedLevelsRead(float lod);

// Takes the GL errors that are pending, so that the next glGetError tells about the next call only.
void clearGlErrors();

// One full-viewport triangle into `t` (viewport = its size) with `textures` on units 0, 1, 2 in
// order; the program and its uniforms are the caller's.
void drawPass(const Target& t, std::initializer_list<GLuint> textures);

}  // namespace tzo::vitrd

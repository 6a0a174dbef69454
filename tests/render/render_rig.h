// What the render pass's GL tests share: the parts of the daemon's record that the render pass
// reads, with the glass program (the built-in one, or a probe that shows where and how each piece
// was drawn), one surface laid out from its spec as the daemon lays it out, placed in front of a
// fixed head, and its ring target read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../gl/gl_support.h"
#include "dma_target.h"
#include "glass/material_uniforms.h"
#include "state/vitrd.h"
#include "steps/render_eye.h"

using namespace tzo;
using namespace tzo::vitrd;

// A probe glass shader, which shows where and how each piece was drawn. As the interior program it
// copies what it reads of uLow; as the glass program it declares `uniforms`, sets `inside` where
// the fragment lies in one of its first uNS shapes (boxes, corners ignored) and runs `body`,
// which sets oColor.
std::string probeGlass(const std::string& uniforms, const std::string& body);

// Draws, inside its first shapes, rgb = ((uPass + 1) / 4, uNSh / 16, uUnder) and alpha 1, and
// nothing outside. Pass 1 writes instead (inside ? 0.5 : 0, 0.25 + g / 2 of uLow,
// 0.25 + g / 2 of uCover, 1) at its own texel, so that a draw that reads the texture it draws into
// shows in the green or blue it leaves.
extern const std::string kProbeGlass;

// The spec of a surface `w` x `h` Steam px of `material` following Steam's main window, with
// `shapes` (none: the default cover).
SurfSpec surfaceSpec(int w, int h, const char* material, std::vector<ShapeSpec> shapes);

// A slab `id` placed at (x, y), w x h Steam px, with the spec's defaults otherwise.
SlabSpec slab(const char* id, float x, float y, float w, float h);

// The render pass's parts of the daemon's record, under the record's names, without a daemon.
struct RenderState {
  Gfx gfx;
  Options opt;
  Programs programs;
  unsigned vao = 0;
  unsigned holeTex = 0;
  bool holeTexUsed = false;
  int coverTaps = 1;
  RoomState room;
  Spec spec;
  bool tuneInited = false;
  Tune tune;
  PhaseAnim roomDimAnim;
  float metresPerSteamPx = 0;
  Pose headPose;
  v3 eyeOffsets[2] = {{-0.032f, 0, 0}, {0.032f, 0, 0}};

  RenderParts parts() {
    return {programs, room.map, gfx,     opt,         spec,      tune,        tuneInited, roomDimValue(roomDimAnim),
            metresPerSteamPx, holeTex, holeTexUsed, coverTaps, room.changed};
  }
};

struct RenderRig {
  RenderState v;
  Surface s;
  DmaTarget target;
  uint64_t now = 0;
  bool probe = false;  // drawn with a probe in place of the built-in glass

  // `glassFrag` replaces the built-in glass shader when not empty. The room is made only for the
  // built-in one (a probe does not look at it).
  explicit RenderRig(const std::string& glassFrag = kProbeGlass, float scale = 1);
  ~RenderRig();

  // Lays the surface out from `spec` (its slots placed as the daemon places them) in front of the
  // head at (0, 1.6, 0), 1.43 m away, 0.98 m wide, and makes the ring target.
  void layOut(const SurfSpec& spec, bool stereo = false);
  // Clears the whole target to `rgba` (bytes), then draws every eye as the frame does. A GL error
  // on the way fails the test, as does a uniform the built-in glass does not declare.
  void render(const uint8_t (&rgba)[4] = {0, 0, 0, 0});
  // The target's bytes, row 0 first.
  std::vector<uint8_t> pixels();
  // A texture target's level 0 as floats 0..1 (bytes / 255 for RGBA8), row 0 first.
  std::vector<float> textureValues(const Target& t);
  int width() const { return target.width; }
  int height() const { return target.height; }
};

// A rig with the built-in glass refracting the test room, seen from its centre.
struct GlassRig : RenderRig {
  explicit GlassRig(float scale) : RenderRig("", scale) {
    v.room.map.centre = {0, 1.6f, 0};
    v.room.map.centreSet = true;
    v.room.map.drawTestRoom(v.programs.progTestroom, 0, false, {});
  }
};

// Pixel (x, y) of an RGBA8 image `w` wide.
inline const uint8_t* px(const std::vector<uint8_t>& img, int w, int x, int y) {
  return img.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
}

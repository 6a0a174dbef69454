// One draw of the glass program, and the state every draw of a frame shares: the program, the
// room map and its average, the hole tones and the key light.
#pragma once

#include <GLES3/gl3.h>

#include <vector>

#include "glass/casters.h"
#include "glass/glass_variants.h"
#include "glass/material_uniforms.h"
#include "glass/render_layout.h"
#include "gpu/programs.h"
#include "pose.h"
#include "program.h"
#include "spec/spec.h"

namespace tzo::vitrd {

struct Geometry;
struct Room;

// Texture units of the glass program.
enum GlassUnit : int { kUnitRoom = 0, kUnitRoomAvg = 1, kUnitCover = 2, kUnitLow = 3, kUnitHoles = 4 };

// The key light, fixed in the world: above, slightly left, toward the wearer.
inline constexpr float kKeyLight[3] = {-0.29964066f, 0.89892197f, 0.3196167f};

// Once per frame, before any surface: the glass programs and the vertex array bound, blending off,
// the room map on unit 0 and its average on unit 1, the hole tones on unit 4 (created all zero on
// first use), nothing on units 2 and 3, and the uniforms that hold for the whole frame, in each of
// the glass programs. `holeTex` is created here when it is 0; `debugView` is --debug-view.
void bindGlassFrame(Programs& programs, const Room& room, unsigned vao, unsigned& holeTex, int debugView);

// Binds `texture` (0: none) to a unit of the glass program.
void bindUnit(GlassUnit unit, unsigned texture);

// What every draw of one surface for one eye shares.
struct GlassScene {
  const Geometry* geometry = nullptr;  // the surface's placement
  v3 eye;                              // eye position
  float coverDz = 0;                   // the cover's plane, metres toward the viewer
  float steamW = 0, steamH = 0;        // the surface's Steam size
};

// The cover a slab or plate sees behind it (bound on unit 2 by the caller).
struct CoverView {
  bool on = false;
  int width = 0, height = 0;  // texels
  float scale = 0;            // texels per Steam pixel
  float lod = 0;              // room-map mip to cover mip
  int taps = 1;               // cover taps: 9 for the round blurred read, 1 for a single tap
};

// Pass 1's output as pass 2 reads it (bound on unit 3 by the caller).
struct LowView {
  int width = 0, height = 0;
  float scale = 0;
  float inner = 0;  // Steam px from the edge beyond which pass 2 reads pass 1
};

struct GlassDraw {
  PixelRect rect;                  // viewport and scissor in the bound framebuffer
  float originX = 0, originY = 0;  // where region-local Steam pixel (0, 0) lies (x, row)
  float scale = 1;                 // target pixels per Steam pixel
  int pass = 0;                    // 0 one pass, 1 interior at low resolution, 2 edge band over pass 1
  float elemX = 0, elemY = 0;      // the region's top-left on the surface (slabs), Steam px
  const std::vector<ShapeSpec>* shapes = nullptr;  // region-local, the first 8 drawn
  float dz = 0;                                    // metres toward the viewer
  MaterialUniforms material{};
  const std::vector<Caster>* casters = nullptr;  // none when null
  CoverView cover;
  LowView low;
  // Where the draw may change pixels, within its rectangle (none: all of it); the viewport stays the
  // rectangle, so every pixel drawn is the one a whole draw gives.
  const std::vector<PixelRect>* clips = nullptr;
  // Every pixel of the rectangle lies deeper inside the shapes than the bezel reaches, and the draw
  // sees no cover behind: the program without the bezel's terms draws it (see drawGlassSplit).
  bool deep = false;
};

// Sets the scissor to `rect`, or to each of `clips` within it in turn, and calls `draw` for each
// that is not empty (a null `clips`: the rectangle once).
template <class Draw>
void drawClipped(const PixelRect& rect, const std::vector<PixelRect>* clips, Draw draw) {
  if (!clips) {
    glScissor(rect.x, rect.y, rect.w, rect.h);
    draw();
    return;
  }
  for (const PixelRect& c : *clips) {
    const PixelRect r = intersect(rect, c);
    if (r.empty()) continue;
    glScissor(r.x, r.y, r.w, r.h);
    draw();
  }
}

// Uses `glass`, sets the viewport and scissor to the draw's rectangle and every per-draw uniform,
// then draws one full-viewport triangle (once per clip, under its scissor, when the draw has clips). Only the casters whose shadow or hole reaches the
// rectangle are passed on, unless one of them is a hole (whose edge tones are found by its place in
// the list). Nothing happens without shapes or with an empty rectangle (which GL would refuse,
// keeping the previous viewport). False when nothing was drawn.
bool drawGlass(Program& glass, const GlassScene& scene, const GlassDraw& d);

// The glass program for a draw: the one compiled without the cover behind when the draw sees no
// cover, and without holes when no hole among its casters reaches its rectangle; the same pixels
// as the whole program.
Program& glassProgramFor(Programs& programs, const GlassDraw& d);

// The draw's shapes as the glass program receives them: the first 8, radii clamped.
std::vector<ShapeSpec> drawnShapes(const std::vector<ShapeSpec>& shapes);

// How deep inside its shapes (Steam px) a pixel of the draw lies past every term of the bezel,
// with a target pixel to spare.
float bezelReach(const GlassDraw& d);

// drawGlass over `d.rect` split into the rectangles that lie wholly deeper than bezelReach(), drawn
// with the program without the bezel's terms, and the rest, drawn as drawGlass would: the same
// pixels as one draw, which a rasteriser that runs every path of the program for every fragment
// draws faster. Blending must be off (the deep rectangles may overlap). A draw that sees a cover
// behind is drawn whole.
bool drawGlassSplit(Programs& programs, const GlassScene& scene, GlassDraw d);

// Whether a caster can change a pixel of the Steam-px box (x0, y0)-(x1, y1): its shadow's box, or
// a hole's crop, meets the box.
bool casterReaches(const Caster& c, float x0, float y0, float x1, float y1);

// The mip offset from a room-map level to the cover level of the same angular blur, for a cover of
// `coverScale` texels per Steam pixel seen from `distance` metres.
float coverLod(int roomWidth, float metresPerPx, float coverScale, float distance);

}  // namespace tzo::vitrd

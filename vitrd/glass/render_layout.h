// Where the pieces of a surface's texture are drawn: the columns each eye renders and where its copy
// lies, a piece's pixel rectangle, the slab cells as drawn and cleared, the cover's edge band and
// its one- or two-pass choice, and a plate's exit fade. Pure arithmetic, no GL.
#pragma once

#include <cstdint>
#include <vector>

#include "spec/spec.h"

namespace tzo::vitrd {

// The renderer draws at most this many cover shapes.
constexpr int kMaxCoverShapes = 8;

struct PlateSlot;
struct SlabSlot;

// A piece whose materialize progress is not above this is not drawn.
constexpr float kVisibleProgress = 0.002f;

// A rectangle of target pixels: x a column, y a row (row 0 = the image top). Empty when either
// side is not above 0.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// The part of `r` inside `clip`; empty when they do not meet.
PixelRect intersect(const PixelRect& r, const PixelRect& clip);

// The backdrop columns one eye renders, [lo, hi), and how far its copy is shifted right in the
// target: 0 for the first eye, the range's width for the second (placed just right of the first).
struct EyeColumns {
  int lo = 0, hi = 0;
  int offset = 0;
};

// With one eye the whole width; with two, floor(width x cropLo) .. ceil(width x cropHi), the start
// clamped to 0..width - 1 and the end to start + 1..width.
EyeColumns eyeColumns(int backdropW, int eyes, float cropLo, float cropHi, int eye);

// A box on the surface in Steam px, as corners.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The bounding box of the first `kMaxCoverShapes` shapes (all zero without shapes).
Box shapesBox(const std::vector<ShapeSpec>& shapes);
// The smallest side over those shapes (0 without shapes).
float smallestSide(const std::vector<ShapeSpec>& shapes);

// The pixels a box covers at `scale` with one pixel of margin (floor - 1, ceil + 1), clipped to
// `clip`. Empty when nothing of it is left (a box outside the clip, or one turned inside out).
PixelRect pixelRegion(const Box& b, float scale, const PixelRect& clip);

// A slab cell as this eye draws it: a two-eye cell is twice as wide, its left half for the first
// eye and its right half for the second.
PixelRect cellForEye(const SlabSlot& slot, int eyes, int eye);
// The whole cell as drawn (both halves), with one pixel of margin, clipped to the texture's width
// and to the rows below the backdrop: what is cleared before the slabs are drawn.
PixelRect cellClearRect(const SlabSlot& slot, int eyes, int textureW, int backdropH, int textureH);

// The cover's edge band in Steam px: beyond it from the edge no edge term of the glass reaches.
// `darkWPx` and `bezelPx` are the material's widths over the metres per Steam pixel.
float innerBand(float darkWPx, float bezelPx, float smallestSide, float scale);
// Whether the cover's flat interior is drawn at quarter resolution and its edge band on top.
bool usesTwoPasses(float inner, float smallestSide, float scale, int debugView);

// A plate's exit fade at `now`: 1 before its exit starts (or without one), then falling linearly to
// 0 over its exit duration; an exit duration of 0 or less makes it 0 at once.
float plateExitFade(const PlateSlot& p, uint64_t now);
// A plate's materialize progress: the --phase pin when set, else its animation's value, else 1.
float plateProgress(const PlateSlot& p, float pin);
// Drawn at all: progress above 0.002, and its exit not yet started or its fade above 0.002.
bool plateVisible(const PlateSlot& p, float pin, uint64_t now);
// A slab's materialize progress, by the same rule.
float slabProgress(const SlabSlot& s, float pin);

// Where a slab's element lies on the surface: its x, y when placed, else centred on the surface.
// `ew`, `eh` is the size it is placed with.
void slabPosition(const SlabSpec& slab, float steamW, float steamH, float ew, float eh, float& x, float& y);

}  // namespace tzo::vitrd

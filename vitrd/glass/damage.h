// Damage-driven redraw of a surface's cover: which parts of the surface a change of its shapes can
// reach, and, per target of the ring, what has changed since that target was last drawn. A frame
// whose other inputs (the key) are those of the frame before redraws only its damage over the
// target's previous contents, with the same pixels as a whole redraw. Pure arithmetic, no GL.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "glass/render_layout.h"
#include "spec/spec.h"

namespace tzo::vitrd {

// A part of the surface: the whole of it, or the union of some boxes (Steam px); nothing when not
// whole and without boxes.
struct DamageArea {
  bool whole = false;
  std::vector<Box> boxes;

  bool none() const { return !whole && boxes.empty(); }
  void add(const DamageArea& other);
};

// How far a change of a shape's corner radius reaches, in Steam px: the material's bezel (the
// corner radius narrows it), the deep interior's band (pass 2 reads pass 1 beyond it; 0 with one
// pass), the contact shadow's offset down and its reach beyond the shapes, and a margin that takes
// in anti-aliasing and pass 1's filtered read.
struct ShapeReach {
  float bezel = 0;
  float inner = 0;
  float shadowY = 0;
  float outward = 0;
  float margin = 0;
};

// The pixels a cover drawn with `after` can differ in from one drawn with `before`, every other
// input the same. Only corner radii are local: the four corners of the shape, or its whole edge
// band where the new radius narrows or widens the bezel. Any other change (a shape added, moved,
// resized) is the whole surface.
DamageArea shapeDamage(const std::vector<ShapeSpec>& before, const std::vector<ShapeSpec>& after,
                       const ShapeReach& reach);

// Every input of a cover's pixels other than its corner radii, bit for bit: two frames with equal
// keys draw the same pixels wherever their shapes' damage does not reach.
struct FrameKey {
  std::vector<uint32_t> bits;

  void add(float v);
  void add(int v);
  void add(unsigned v);
  bool operator==(const FrameKey&) const = default;
};

// The damage of a surface's ring: the frame last drawn (its key and shapes), and for each target
// what has changed since it was last drawn and the framebuffer it was drawn through.
struct RingDamage {
  bool lastKnown = false;
  int lastIndex = -1;  // the target the last frame was drawn into
  FrameKey lastKey;
  std::vector<ShapeSpec> lastShapes;
  std::array<DamageArea, 3> pending = {DamageArea{true, {}}, DamageArea{true, {}}, DamageArea{true, {}}};
  std::array<unsigned, 3> drawnFb = {0, 0, 0};
  DamageArea frame;  // what the last frame changed against the one before it
};

// What one frame redraws: in the target (the damage since it was last drawn) and in the surface's
// quarter-resolution texture (the damage since the frame before, which drew it last). A target that
// would be redrawn whole while the frame before changed only a part is first copied from the
// target that frame went to (`copyFromFb`, 0: none), and then needs only that frame's damage.
struct Redraw {
  DamageArea target;
  DamageArea low;
  unsigned copyFromFb = 0;
};

// Plans the frame about to be drawn into target `index` (framebuffer `fb`) with `key` and `shapes`;
// without a key (a frame the damage cannot follow) everything is redrawn. The frame's damage joins
// every other target's, and the drawn target's is forgotten. All targets of a ring have one size.
Redraw planRedraw(RingDamage& ring, int index, unsigned fb, const FrameKey* key, const std::vector<ShapeSpec>& shapes,
                  const ShapeReach& reach);

// No target holds anything to build on (what every pixel reads changed): all are drawn whole, and
// none is copied from.
void forgetRing(RingDamage& ring);
// The targets not yet cleared are new (a new ring, or one remade): they hold nothing to build on
// or to copy from.
void forgetNewTargets(RingDamage& ring, const std::array<bool, 3>& cleared);

// The pixel rectangles of a damage at `scale`, clipped to `bounds`: two that overlap are merged
// into one where that adds little. The whole damage is `bounds` itself.
std::vector<PixelRect> damageRects(const DamageArea& damage, float scale, const PixelRect& bounds);

}  // namespace tzo::vitrd

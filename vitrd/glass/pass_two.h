// Pass 2 of a two-pass cover, split for drawing: the rectangles that lie wholly deeper than
// uInner inside the shapes and outside every hole crop, where pass 2 only writes pass 1's colour
// (the interior program, `Programs::progGlassInterior`, draws those), and the rest of the cover's
// region, which the glass program draws in pass 2. The pixels are those of one pass-2 draw over
// the whole region; a software rasteriser, which runs the whole glass program for every
// fragment, draws the split several times faster. The interior rectangles start and end on whole
// 4 x 4 blocks of the target, which that rasteriser shades together.
#pragma once

#include <array>
#include <vector>

#include "spec/spec.h"

namespace tzo::vitrd {

// Target pixels: x a column, y a row (row 0 the image top), w x h of them.
struct PassRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PassRect&) const = default;
};

struct PassTwoPieces {
  std::vector<PassRect> interior;  // may overlap one another
  std::vector<PassRect> band;      // disjoint, none meets an interior rectangle
};

// More pieces than this draw pass 2 whole instead.
constexpr int kMaxPassTwoPieces = 24;

// `region`: the cover's pixels; `shapes`: the cover's shapes (Steam px on the surface, radii as
// drawn); `originX`, `originY`, `scale`: uOrigin and uScale of the cover's pass-2 draw; `inner`:
// its uInner; `holeCrops`: x0, y0, x1, y1 of every hole caster's crop (Steam px). With no interior
// deep enough, or too many pieces, the result is the whole region as one band rectangle.
PassTwoPieces splitPassTwo(const PassRect& region, const std::vector<ShapeSpec>& shapes, float originX,
                           float originY, float scale, float inner,
                           const std::vector<std::array<float, 4>>& holeCrops);

}  // namespace tzo::vitrd

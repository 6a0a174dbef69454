// A surface's texture layout and its slab slots, kept in step with the layer spec each time it is
// applied: slots are kept, updated, retired, revived and placed in the atlas, which is re-packed
// when a slab does not fit; unplaceable slabs are reported once per id.
#pragma once

#include <cstdint>

namespace tzo::vitrd {

struct Options;
struct SlabSpec;
struct Spec;
struct SurfSpec;
struct Surface;

struct SurfaceLayout {
  int backdropW = 0, backdropH = 0;
  float scale = 0;    // backdrop width / Steam width
  int texHeight = 0;  // backdrop plus, with an atlas, the atlas rows; a multiple of 32
};

// The layout of a Steam surface of steamW x steamH px drawn at `scale`.
SurfaceLayout surfaceLayout(int steamW, int steamH, float scale, bool withAtlas);

// 2 when neither --mono nor the spec nor the surface asks for a single view, else 1.
int eyeCount(const Options& opt, const Spec& spec, const SurfSpec& surf);

// A slab's cell size in texture pixels at the surface scale; at least 1, and capped so that an
// enormous slab is simply too big rather than overflowing.
void slabCellSize(float scale, const SlabSpec& slab, int& w, int& h);

// Brings the surface's layout and slab slots in line with its spec (`s.spec`). True when the
// per-eye width, texture height or eye count changed: the caller then retires the surface's render
// targets and resets their state.
bool syncSlots(Surface& s, const Options& opt, const Spec& spec, uint64_t now);

// Releases the cells of fading slots whose deadline has come and drops them; true when any went.
bool dropExpiredSlots(Surface& s, uint64_t now);

}  // namespace tzo::vitrd

// The quarter-resolution textures of a surface's cover: the low texture (pass 1's interior, and
// the slabs' view of the cover) and the cover copy the plates see. Made on first use, remade when
// the size or format they need changes.
#pragma once

#include "gfx.h"
#include "gpu/target.h"

namespace tzo::vitrd {

// The size of a backdrop's quarter-resolution texture: a quarter of each side, rounded up.
int quarterSide(int backdropSide);

// The format of the quarter-resolution textures: half-float where the GPU renders to it.
unsigned lowFormat(const Gfx& gfx);

// Makes `t` a w x h texture of `format` with a full mip chain (trilinear, at most level 6 used),
// a transparent border outside it, and a framebuffer on level 0, unless it is one already. A new
// texture leaves its framebuffer bound and the texture bindings as they were.
void ensureLowTarget(Target& t, int w, int h, unsigned format);

}  // namespace tzo::vitrd

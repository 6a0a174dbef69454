// One surface's texture for one eye: the cover in one or two passes, the plates on it, the shadows
// and holes the slabs cast on both, and every slab in its own atlas cell below the backdrop.
#pragma once

#include <cstdint>

#include "gfx.h"
#include "glass/tune.h"
#include "gpu/programs.h"
#include "pose.h"
#include "room/room.h"
#include "spec/spec.h"
#include "state/options.h"

namespace tzo {
struct DmaTarget;
}  // namespace tzo

namespace tzo::vitrd {

struct RingDamage;
struct Surface;
struct Vitrd;

// What a surface's render pass reads beyond the surface, and what it leaves behind: the hole
// texture's contents and the cover's sampling taps (the status file's).
struct RenderParts {
  Programs& programs;
  const Room& room;    // the filled map, whose size sets the cover's level of detail
  const Gfx& gfx;      // the low target's format
  const Options& opt;  // --phase, --debug-view
  const Spec& spec;    // reduceMotion, unitM, the dial before the first easing
  const Tune& tune;
  bool tuneInited;
  float roomDim;  // roomDimValue of the room dimming this frame
  float metresPerSteamPx;
  unsigned& holeTex;
  bool& holeTexUsed;
  int& coverTaps;
  bool roomChanged = true;  // the map was painted since the last frame: no pixel can be kept
};

// The record's parts for the render pass.
RenderParts renderParts(Vitrd& v);

// Draws eye `eye` of `s` into `target` as seen from `eyePose` at `now`. The glass program and the
// frame's state must be bound (bindGlassFrame). The first eye also clears every slab cell. With
// `ring` (the surface's, and `target` its target `ringIndex`), only what changed since the target
// was last drawn is redrawn where the frame allows it, with the same pixels as a whole redraw.
void renderEye(const RenderParts& parts, Surface& s, const DmaTarget& target, const Pose& eyePose,
               uint64_t now, int eye, RingDamage* ring = nullptr, int ringIndex = 0);

}  // namespace tzo::vitrd

// Feed masks: world-space rectangles over everything the wearer sees of the user interface, so the
// room integration never learns the Steam panels or the glass as room.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "overlay/geometry.h"
#include "overlay/mask_quad.h"
#include "pose.h"
#include "spec/spec.h"
#include "state/feed_masks.h"
#include "state/options.h"
#include "steps/steam_geometry.h"

namespace tzo::vitrd {

struct Surface;

// The gamepad interface's Steam overlays, masked even when no surface backs them; main first.
inline constexpr const char* kSteam[] = {
    "valve.steam.gamepadui.main",           "valve.steam.gamepadui.bar",
    "valve.steam.gamepadui.floatingfooter", "valve.steam.gamepadui.keyboard",
    "valve.steam.gamepadui.notifications",  "valve.steam.gamepadui.volumelevel",
};

// The order in which surfaces are masked: those on the main window first (so they keep their quads
// when the limit is reached), the others in spec order.
std::vector<Surface*> maskOrder(const std::vector<std::unique_ptr<Surface>>& surfaces);

// What the masks are built from besides the runtime: the surfaces, the options' margin, zone and
// --no-mask, and the layer spec's unit and world masks.
struct MaskSources {
  const std::vector<std::unique_ptr<Surface>>& surfaces;
  const Options& opt;
  const Spec& spec;
};

// One quad for w x h pixels of a placement, widened by the margin and the zone (side, top,
// bottom). A guessed or invalid placement adds nothing; false only when the list was already full.
bool addMask(std::vector<MaskQuad>& list, const Geometry& g, float w, float h, const float (&zone)[3],
             float margin);

// A placed surface's quads: its glass with the margin (and the zone around the main window) and,
// when it is drawn rescaled, the overlay where Steam shows it. False when the list ran full.
bool addSurfaceQuads(const Options& opt, std::vector<MaskQuad>& list, const Surface& s);

// The layer spec's own masks: each placed surface's masks lifted toward the viewer by their depth,
// then the world masks. False when the list ran full.
bool addSpecMasks(const Options& opt, const Spec& spec, std::vector<MaskQuad>& list,
                  const std::vector<Surface*>& order);

// Rebuilds the masks at most every 250 ms: the visible surfaces placed through `link` (which
// measuring the main window updates), the Steam overlays no surface covers, the spec's masks. The
// glass hidden or --no-mask gives an empty, complete list.
void updateMasks(FeedMasks& masks, const MaskSources& from, PlacementLink& link, bool visible,
                 const Pose& head, uint64_t now);

}  // namespace tzo::vitrd

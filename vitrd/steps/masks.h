// Feed masks: world-space rectangles over everything the wearer sees of the user interface, so the
// room integration never learns the Steam panels or the glass as room. The operations (addMask,
// updateMasks) are members of Vitrd, declared in state/vitrd.h and implemented in
// steps/masks.cpp.
#pragma once

#include <vector>

#include "overlay/mask_quad.h"

namespace tzo::vitrd {

struct Surface;
struct Vitrd;

// The gamepad interface's Steam overlays, masked even when no surface backs them; main first.
inline constexpr const char* kSteam[] = {
    "valve.steam.gamepadui.main",           "valve.steam.gamepadui.bar",
    "valve.steam.gamepadui.floatingfooter", "valve.steam.gamepadui.keyboard",
    "valve.steam.gamepadui.notifications",  "valve.steam.gamepadui.volumelevel",
};

// The order in which surfaces are masked: those on the main window first (so they keep their quads
// when the limit is reached), the others in spec order.
std::vector<Surface*> maskOrder(Vitrd& v);

// A placed surface's quads: its glass with the margin (and the zone around the main window) and,
// when it is drawn rescaled, the overlay where Steam shows it. False when the list ran full.
bool addSurfaceQuads(const Vitrd& v, std::vector<MaskQuad>& list, const Surface& s);

// The layer spec's own masks: each placed surface's masks lifted toward the viewer by their depth,
// then the world masks. False when the list ran full.
bool addSpecMasks(const Vitrd& v, std::vector<MaskQuad>& list, const std::vector<Surface*>& order);

}  // namespace tzo::vitrd

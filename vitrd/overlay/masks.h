// Feed masks: world-space rectangles over everything the wearer sees of the user interface, so the
// room integration never learns the Steam panels or the glass as room. The operations (addMask,
// updateMasks) are members of Vitrd, declared in process/vitrd.h and implemented in
// overlay/masks.cpp.
#pragma once

#include "overlay/mask_quad.h"

// The gamepad interface's Steam overlays, masked even when no surface backs them; main first.
inline constexpr const char* kSteam[] = {
    "valve.steam.gamepadui.main",           "valve.steam.gamepadui.bar",
    "valve.steam.gamepadui.floatingfooter", "valve.steam.gamepadui.keyboard",
    "valve.steam.gamepadui.notifications",  "valve.steam.gamepadui.volumelevel",
};

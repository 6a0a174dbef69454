// Feed masks: world-space rectangles over everything the wearer sees of the user interface, so the
// room integration never learns the Steam panels or the glass as room. The operations (addMask,
// updateMasks) are members of Vitrd, declared in process/vitrd.h and implemented in
// overlay/masks.cpp.
#pragma once

#include "pose.h"

// One masked rectangle. A world point X is inside when (X - origin) . right lies strictly between
// uMin and uMax and (X - origin) . down strictly between vMin and vMax.
struct MaskQuad {
  v3 origin;                 // the top-left corner of the placed quad
  v3 right;                  // unit axis to the right
  v3 down;                   // unit axis downward
  float uMin = 0, uMax = 0;  // metres along right, margins included
  float vMin = 0, vMax = 0;  // metres along down, margins included
};

// The room update program declares its quad uniforms as arrays of this size.
inline constexpr int kMaskQuadLimit = 24;

// The gamepad interface's Steam overlays, masked even when no surface backs them; main first.
inline constexpr const char* kSteam[] = {
    "valve.steam.gamepadui.main",           "valve.steam.gamepadui.bar",
    "valve.steam.gamepadui.floatingfooter", "valve.steam.gamepadui.keyboard",
    "valve.steam.gamepadui.notifications",  "valve.steam.gamepadui.volumelevel",
};

// Whether a world point lies inside the quad (the test the room update program applies).
bool maskContains(const MaskQuad& q, v3 x);

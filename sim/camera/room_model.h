// The procedural room of the test backdrop, evaluated on the CPU term by term as testroom.glsl
// evaluates it: the camera stand-in films it as the wearer's real room, and the GPU tests compare
// the test room with it. Colours are linear.
#pragma once

#include "pose.h"

using namespace tzo;

// Where the room's centre lies in standing space: at the test backdrop's eye height, so the box
// room's floor is the floor (y = 0).
constexpr v3 kRoomCentre{0, 1.1f, 0};

// The box room's colour where the ray from `from` (metres from the room's centre, inside the room)
// along `d` meets its walls first.
v3 roomBoxColour(v3 from, v3 d);
// The same before its conversion to linear (each channel to the power 2.2), with the distance
// along d to the wall in `distance` when not null.
v3 roomBoxSurface(v3 from, v3 d, float* distance);
// The stripes chart's colour for direction d.
v3 roomStripesColour(v3 d);
// The same before its conversion to linear.
v3 roomStripesSurface(v3 d);

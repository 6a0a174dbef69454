// The click wheel's animated state as the drawing uses it: the touch marker's angle and opacity,
// the centre-button press and the wheel's rock. Hand input (the thumbsticks) drives it; until that
// is read the wheel rests: no marker, no press, no rock.
#pragma once

#include <cstdint>

struct Wheel {
  float angle = 0;           // radians, 0 at the top, growing clockwise on the device's face
  float marker = 0;          // marker opacity 0..1
  float press = 0;           // centre-button press 0..1
  float rock = 0;            // wheel tilt 0..1
  float rockAngle = 0;       // direction of the tilt, a multiple of a quarter turn
  uint64_t lastFrameNs = 0;  // start of the previous drawn frame
};

struct Part;
struct Geo;

// The part's own motion in model space, column-major (`uModel`): the wheel's rock for wheel parts,
// the button's sink for centre parts, the identity otherwise.
void partMotion(const Part& part, const Geo& geo, const Wheel& wheel, float out[16]);

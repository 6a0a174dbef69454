// The click wheel's animated state as the drawing uses it: the touch marker's angle and opacity,
// the centre-button press and the wheel's rock, driven by the thumbsticks once per drawn frame.
#pragma once

#include <cstdint>

namespace tzo::gizmod {

struct HandInput;

struct Wheel {
  float angle = 0;           // radians, 0 at the top, growing clockwise on the device's face
  float marker = 0;          // marker opacity 0..1
  float press = 0;           // centre-button press 0..1
  float rock = 0;            // wheel tilt 0..1
  float rockAngle = 0;       // direction of the tilt, a multiple of a quarter turn
  uint64_t lastFrameNs = 0;  // start of the previous drawn frame
};

// One drawn frame's step, dt seconds after the previous one: the stick deflected more drives the
// marker (the right one on a tie), a click of either stick presses the centre button near the
// middle or rocks the wheel towards its nearest edge further out. Every quantity eases towards its
// target; a long pause makes it jump there.
void updateWheel(Wheel& wheel, const HandInput& left, const HandInput& right, float dt);

struct Part;
struct Geo;

// The part's own motion in model space, column-major (`uModel`): the wheel's rock about its centre
// on the face for wheel parts, the button's sink for centre parts, the identity otherwise.
void partMotion(const Part& part, const Geo& geo, const Wheel& wheel, float out[16]);

}  // namespace tzo::gizmod

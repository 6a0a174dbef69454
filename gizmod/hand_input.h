// The thumbsticks, read the way each controller's render model animates them: from the pose of
// the "thumbstick" component that the runtime reports, not from input actions. The tilt gives the
// deflection, a push of the stick into the controller the click.
#pragma once

#include <openvr.h>

#include <cstdint>
#include <string>

#include "pose.h"

namespace tzo::gizmod {

struct HandInput {
  std::string renderModel;  // the controller's render model, empty until known
  uint64_t source = 0;      // input source handle of the hand's path, 0 when unknown
  float x = 0;              // sideways deflection -1..1, positive to the controller's right
  float y = 0;              // forward deflection -1..1, positive away from the wearer
  bool click = false;       // the stick is pushed in
};

// A controller's thumbstick in the frame of its component transform, metres: the point it tilts
// about and its rest direction (normalised where used).
struct Stick {
  v3 pivot;
  v3 axis;
};

extern const Stick STICK_L;
extern const Stick STICK_R;

// The input source handles of "/user/hand/left" (index 0) and "/user/hand/right" (index 1); left at
// 0 without the input interface.
void findHandSources(vr::IVRInput* input, HandInput hands[2]);

// The render model name of each hand's controller, looked up while it is still unknown and kept
// once known.
void findRenderModels(vr::IVRSystem* system, HandInput hands[2]);

// The deflection and click that a thumbstick component transform (rotation and translation of the
// stick in the controller's frame) stands for. A tilt of about 19 degrees is full deflection; the
// click is the pivot sunk more than 0.25 mm into the controller along the axis.
void stickFromTransform(const vr::HmdMatrix34_t& component, const Stick& stick, HandInput& hand);

// Reads the hand's stick through the render-model interface; centred and unclicked whenever the
// model, the source, the interface or the component is missing.
void readStick(vr::IVRRenderModels* renderModels, HandInput& hand, const Stick& stick);

}  // namespace tzo::gizmod

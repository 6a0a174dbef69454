// Control commands that stand in for the wearer's input on an application's overlay beyond the
// mouse: scrolling (the thumbstick or trackpad over an overlay that asked for scroll events) and
// typing on the virtual keyboard an application showed.
#pragma once

#include <string>
#include <vector>

#include "control.h"

namespace vrsim {

// scroll KEY DX DY [--discrete|--smooth]: VREvent_ScrollDiscrete or VREvent_ScrollSmooth on the
// overlay's queue, for an overlay flagged SendVRDiscreteScrollEvents or SendVRSmoothScrollEvents
// (without an option, the kind its flags ask for, discrete when both).
CtlReply scroll(Runtime& rt, const std::vector<std::string>& args, uint64_t nowNs);

// keyboard [TEXT] [--done|--close]: types TEXT on the keyboard shown (VREvent_KeyboardCharInput
// for each character unless it is minimal), then presses Done (VREvent_KeyboardDone, and it
// closes) or closes it (VREvent_KeyboardClosed); the events go to the overlay it was shown for, or
// to its application. Without arguments, what it shows.
CtlReply keyboard(Runtime& rt, const std::vector<std::string>& args, uint64_t nowNs);

}  // namespace vrsim

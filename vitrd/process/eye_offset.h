// The runtime's eye-to-head transforms are taken only when plausible: a headset's eye sits between
// 15 and 50 mm to the side of the head's centre, and its transform is a rotation and an offset.
// Anything else (a runtime or driver answering zeros or garbage) keeps the default.
#pragma once

#include <openvr.h>

#include "pose.h"

namespace tzo::vitrd {

// The default head-to-eye offset of the left (false) or right (true) eye.
v3 defaultEyeOffset(bool right);

// |x| of the translation lies strictly between 0.015 and 0.05 m.
bool plausibleEyeOffset(const vr::HmdMatrix34_t& m);

// The feed eye's eye-to-head transform from the runtime's answer: taken when its offset is
// plausible and its 3 x 3 part is a rotation; else the identity at the default offset (false).
bool feedEyeToHead(const vr::HmdMatrix34_t& m, bool rightEye, Pose& out);

}  // namespace tzo::vitrd

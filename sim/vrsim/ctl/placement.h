// Placing overlays as the headset's interface process does (it may place any overlay, the Steam
// client's and the daemons' alike): `place` sets an overlay's transform, width, texture bounds,
// sort order, stereo flag, tint, alpha and visibility; `place-box` puts gizmod's six face images on
// the box its status file publishes, each eye its own image, riding a controller.
#pragma once

#include <string>
#include <vector>

#include "control.h"

namespace vrsim {

// place KEY [--like KEY] [--at X Y Z] [--offset DX] [--ypr YAW PITCH ROLL] [--width M] [--bounds U0 V0 U1 V1]
//   [--sort N] [--stereo|--mono] [--on world|head|left|right] [--colour R G B] [--alpha A]
//   [--show|--hide]; --like copies the other overlay's transform, device and width first, and
//   --offset then moves the overlay DX metres along its own x axis.
CtlReply placeOverlay(Runtime& rt, const std::vector<std::string>& args);

// place-box KEY --tex W H --faces NUMBERS [--hand left|right] [--rot W X Y Z] [--centre X Y Z]:
// per face (front, back, right, left, top, bottom) 18 numbers: its centre, u, v and n in body
// space, its size along u, the size along v, and its left image's x, y, w, h in texture pixels
// (GL rows); the body sits at --centre turned by --rot in the controller's frame, as the device
// spec puts it. Makes or updates the overlays KEY.box.<face>, each showing KEY's texture.
CtlReply placeBox(Runtime& rt, const std::vector<std::string>& args);

}  // namespace vrsim

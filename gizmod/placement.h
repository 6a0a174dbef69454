// Where the device body is: relative to the controller of the spec's hand, or fixed in the room,
// and the eye positions in body space that the face views are drawn from.
#pragma once

#include <openvr.h>

#include "pose.h"
#include "spec.h"

namespace tzo::gizmod {

// The pose mapping body space to the standing tracking space, for the controller's pose.
Pose bodyPose(const Spec& s, const Pose& controller);
// The inverse of a rigid pose: transposed rotation, translation -R^T t.
Pose inverse(const Pose& p);
// The controller role the spec's hand names: the left hand only for "left" exactly.
vr::ETrackedControllerRole handRole(const Spec& s);
// An eye's position in body space: the head pose composed with the eye-to-head transform, mapped by
// the inverse body pose.
v3 eyeInBody(const Pose& head, const Pose& eyeToHead, const Pose& bodyInverse);

}  // namespace tzo::gizmod

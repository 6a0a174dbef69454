/*
 * Pure pose arithmetic: the body's pose is inverted once, and that inverse carries eye positions
 * into body space.
 */
#include "placement.h"

namespace tzo::gizmod {

Pose bodyPose(const Spec& s, const Pose& controller) {
  if (s.world) return poseFrom(s.worldRot, s.worldCentre);
  return controller * poseFrom(s.rot, s.centre);
}

Pose inverse(const Pose& p) {
  Pose r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r.m[i * 3 + j] = p.m[j * 3 + i];
  // Must run before r.t is set: apply adds the translation too, and here only the rotation is
  // wanted.
  v3 t = r.apply(p.t);
  r.t = {-t.x, -t.y, -t.z};
  return r;
}

vr::ETrackedControllerRole handRole(const Spec& s) {
  return s.hand == "left" ? vr::TrackedControllerRole_LeftHand : vr::TrackedControllerRole_RightHand;
}

v3 eyeInBody(const Pose& head, const Pose& eyeToHead, const Pose& bodyInverse) {
  return bodyInverse.apply((head * eyeToHead).t);
}

}  // namespace tzo::gizmod

// Tracked motion as vrsim answers it: fixed and animated poses, their velocities, the time a pose
// query describes and the display's vsync. vrsim's request handlers and the client library's state
// page answers both call these, so the two give the same numbers for the same moment.
#pragma once

#include <openvr.h>

#include <cstdint>
#include <vector>

#include "pose.h"

namespace vrsim {

// One key of an animated path: position (metres) and yaw, pitch, roll (degrees) at time t
// (seconds since vrsim started, or since the path was set).
struct PathKey {
  double t = 0;
  tzo::v3 position;
  tzo::v3 ypr;
};

// A tracked pose: fixed at `position`/`ypr`, or, with two or more keys, moving along `path`
// (linear between keys, looping over the last key's time when `loop`).
struct Motion {
  tzo::v3 position;
  tzo::v3 ypr;
  std::vector<PathKey> path;
  bool loop = true;
  double startS = 0;  // runtime seconds at which the path's time 0 lies
};

// Rotation from yaw (about +y), pitch (about +x) and roll (about +z), in degrees, applied roll
// first: R = Ry(yaw) Rx(pitch) Rz(roll). Yaw 90 turns the view from -z to -x (a turn to the left).
tzo::quat quatFromYpr(tzo::v3 yprDeg);
// The pose of `m` at runtime second `s`.
tzo::Pose poseAt(const Motion& m, double s);
// Linear (m/s) and angular (rad/s, tracking space) velocity at `s`, by a central difference.
void velocityAt(const Motion& m, double s, tzo::v3& linear, tzo::v3& angular);

// Seconds since the runtime started (`startNs`, CLOCK_MONOTONIC) at `nowNs`; 0 before it.
double runtimeSecondsAt(uint64_t startNs, uint64_t nowNs);
// The runtime second a pose query made at `nowNs` describes: `predict` seconds ahead, clamped to
// +-1 s (a non-finite prediction counts as 0).
double poseQuerySeconds(uint64_t startNs, uint64_t nowNs, float predict);
// The pose record of a device following `m` at runtime second `s`; `m` null for a device that is
// not there (invalid, TrackingResult_Uninitialized, not connected).
vr::TrackedDevicePose_t trackedPoseAt(const Motion* m, double s);
// A device that is connected but not tracked: an invalid pose, tracking out of range.
vr::TrackedDevicePose_t untrackedPose();
// Time since the last vsync and the frame counter at runtime second `s` for a display of `hz`.
void vsyncAt(double s, float hz, float& secondsSinceVsync, uint64_t& frame);

}  // namespace vrsim

// The head: its pose history for room integration, the room map's centre, the predicted pose a
// frame is drawn for, the motion test and the per-eye offsets.
#include <algorithm>
#include <cmath>

#include "process/loop_steps.h"
#include "process/vitrd.h"
#include "room/test_room.h"

namespace {

constexpr uint64_t kHistoryNs = 1500000000ull;

bool headPoseNow(Vitrd& v, float predictSeconds, Pose& out) {
  vr::TrackedDevicePose_t pose = {};
  v.vrSystem->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, predictSeconds, &pose, 1);
  if (!pose.bPoseIsValid) return false;
  out = fromVR(pose.mDeviceToAbsoluteTracking);
  return true;
}

// The viewing direction: the negated third column of the rotation.
v3 forwardOf(const Pose& p) { return {-p.m[2], -p.m[5], -p.m[8]}; }

}  // namespace

void sampleHead(Vitrd& v, uint64_t now, uint64_t prevIterNs) {
  Pose head;
  if (!headPoseNow(v, 0, head)) return;
  v.poseHistory.emplace_back(now, head);
  while (v.poseHistory.size() > 2 && now - v.poseHistory.front().first > kHistoryNs)
    v.poseHistory.pop_front();
  // The room map's centre follows the head with a time constant of 10 s.
  if (!v.room.centreSet) {
    v.room.centre = head.t;
    v.room.centreSet = true;
  } else {
    float a = std::min(float(double(now - prevIterNs) / 1e9) / 10.0f, 1.0f);
    v.room.centre = v.room.centre + (head.t - v.room.centre) * a;
  }
}

void headForDrawing(Vitrd& v, uint64_t now) {
  if (v.opt.testBackdrop >= 0) {
    v.headPose = Pose{};
    v.headPose.t = v3{v.opt.testHead[0], v.opt.testHead[1] + 1.1f, v.opt.testHead[2]};
    v.headValid = true;
    if (!v.testRoomMade && !v.surfaces.empty()) makeTestRoom(v, v.headPose, now);
    return;
  }
  Pose predicted;
  if (headPoseNow(v, v.opt.predictMs / 1000.0f, predicted)) {
    v.headPose = predicted;
    v.headValid = true;
  } else if (!v.headValid) {
    v.headPose = Pose{};
    v.headPose.t = v3{0, 1.6f, 0};
  }
  // The feed masks and the room integration follow the head here.
  v.updateMasks(v.dashboardVisible, v.headPose, now);
}

bool headMoved(const Pose& lastDrawn, const Pose& now) {
  float c = std::clamp(dot(forwardOf(lastDrawn), forwardOf(now)), -1.0f, 1.0f);
  if (std::acos(c) > 0.0014f) return true;
  return length(now.t - lastDrawn.t) > 0.001f;
}

void refreshEyeOffsets(Vitrd& v, uint64_t now) {
  if (v.eyeOffsetsNs != 0 && now - v.eyeOffsetsNs <= 5000000000ull) return;
  v.eyeOffsetsNs = now;
  const vr::EVREye eyes[2] = {vr::Eye_Left, vr::Eye_Right};
  for (int i = 0; i < 2; i++) {
    vr::HmdMatrix34_t m = v.vrSystem->GetEyeToHeadTransform(eyes[i]);
    float x = std::fabs(m.m[0][3]);
    if (x > 0.015f && x < 0.05f) v.eyeOffsets[i] = v3{m.m[0][3], m.m[1][3], m.m[2][3]};
  }
}

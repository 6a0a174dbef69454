// The head: its pose history for room integration, the room map's centre, the predicted pose a
// frame is drawn for, the motion test and the per-eye offsets.
#include <algorithm>
#include <cmath>

#include "process/eye_offset.h"
#include "process/loop_steps.h"
#include "state/vitrd.h"
#include "steps/masks.h"
#include "steps/steam_geometry.h"
#include "steps/test_room.h"
#include "steps/update_room.h"

namespace tzo::vitrd {

namespace {

bool headPoseNow(vr::IVRSystem* system, float predictSeconds, Pose& out) {
  vr::TrackedDevicePose_t pose = {};
  // A count of 1 fills only device 0, which in OpenVR is the headset.
  system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, predictSeconds, &pose, 1);
  if (!pose.bPoseIsValid) return false;
  out = fromVR(pose.mDeviceToAbsoluteTracking);
  return true;
}

// The viewing direction: the negated third column of the rotation.
v3 forwardOf(const Pose& p) { return {-p.m[2], -p.m[5], -p.m[8]}; }

}  // namespace

void sampleHead(vr::IVRSystem* system, PoseHistory& history, Room& map, uint64_t now, uint64_t prevIterNs) {
  Pose head;
  // Without a valid pose neither the history nor the centre changes.
  if (!headPoseNow(system, 0, head)) return;
  recordPose(history, now, head);
  // The room map's centre follows the head with a time constant of 10 s.
  if (!map.centreSet) {
    map.centre = head.t;
    map.centreSet = true;
  } else {
    // A 10 ms turn closes 0.1 % of the distance; the cap at 1 makes a gap of over 10 s land on the
    // head instead of overshooting it.
    float a = std::min(float(double(now - prevIterNs) / 1e9) / 10.0f, 1.0f);
    map.centre = map.centre + (head.t - map.centre) * a;
  }
}

// Once valid is true it stays so: when tracking drops out, the last pose is kept. Until a first
// pose arrives, the head stands level at 1.6 m with valid still false.
void drawnHead(const Backdrop& backdrop, vr::IVRSystem* system, float predictMs, Pose& head, bool& valid) {
  if (backdrop.head == HeadSource::Fixed) {
    head = backdrop.fixedHead;
    valid = true;
    return;
  }
  Pose predicted;
  if (headPoseNow(system, predictMs / 1000.0f, predicted)) {
    head = predicted;
    valid = true;
  } else if (!valid) {
    head = Pose{};
    head.t = v3{0, 1.6f, 0};
  }
}

void headForDrawing(Vitrd& v, uint64_t now) {
  // Must come first: the placement links below are built from headValid, and the masks and the
  // test room from headPose.
  drawnHead(v.backdrop, v.runtime.vrSystem, v.opt.predictMs, v.headPose, v.headValid);
  if (v.backdrop.head == HeadSource::Fixed) {
    if (!v.room.testRoomMade && !v.surfaces.empty()) {
      PlacementLink link = placementLink(v.runtime.vrOverlay, v.backdrop, v.headValid, v.metresPerSteamPx);
      makeTestRoom({v.room, v.feed, v.programs.progTestroom, v.backdrop, {v.surfaces, v.opt, v.spec}, link},
                   v.headPose, now);
      keepPlacement(v.metresPerSteamPx, link);
    }
    return;
  }
  // The feed masks and the room integration follow the head here.
  PlacementLink link = placementLink(v.runtime.vrOverlay, v.backdrop, v.headValid, v.metresPerSteamPx);
  updateMasks(v.masks, {v.surfaces, v.opt, v.spec}, link, v.dashboard.visible, v.headPose, now);
  keepPlacement(v.metresPerSteamPx, link);
  // Runs after updateMasks, so the room is integrated with this turn's masks.
  updateRoom(v.room, v.feed, v.frameClock, v.masks,
             {v.dashboard.visible, now, v.dashboard.changeNs, v.opt.noMask});
}

bool headMoved(const Pose& lastDrawn, const Pose& now) {
  // Rounding can lift the dot product of two equal directions just above 1, where acos gives NaN
  // and the test below would fail silently.
  float c = std::clamp(dot(forwardOf(lastDrawn), forwardOf(now)), -1.0f, 1.0f);
  if (std::acos(c) > 0.0014f) return true;
  return length(now.t - lastDrawn.t) > 0.001f;
}

v3 defaultEyeOffset(bool right) { return {right ? 0.032f : -0.032f, 0, 0}; }

bool plausibleEyeOffset(const vr::HmdMatrix34_t& m) {
  // A NaN fails both comparisons, so it is refused as well.
  float x = std::fabs(m.m[0][3]);
  return x > 0.015f && x < 0.05f;
}

bool feedEyeToHead(const vr::HmdMatrix34_t& m, bool rightEye, Pose& out) {
  Pose p = fromVR(m);
  // Orthonormal rows and a determinant of 1 (no mirror), within what float rounding leaves.
  v3 r0{p.m[0], p.m[1], p.m[2]}, r1{p.m[3], p.m[4], p.m[5]}, r2{p.m[6], p.m[7], p.m[8]};
  bool rotation = std::fabs(dot(r0, r0) - 1) < 1e-3f && std::fabs(dot(r1, r1) - 1) < 1e-3f &&
                  std::fabs(dot(r2, r2) - 1) < 1e-3f && std::fabs(dot(r0, r1)) < 1e-3f &&
                  std::fabs(dot(r0, r2)) < 1e-3f && std::fabs(dot(r1, r2)) < 1e-3f &&
                  dot(cross(r0, r1), r2) > 0.99f;
  // Only y and z are checked here, since the range test on x already refuses NaN and infinity.
  bool finite = std::isfinite(p.t.y) && std::isfinite(p.t.z);
  if (plausibleEyeOffset(m) && rotation && finite) {
    out = p;
    return true;
  }
  // out is written on refusal too, so the caller has a usable transform whatever the result.
  out = Pose{};
  out.t = defaultEyeOffset(rightEye);
  return false;
}

void refreshEyeOffsets(vr::IVRSystem* system, v3 (&offsets)[2], uint64_t& readNs, uint64_t now) {
  // A readNs of 0 means never read, so the first call asks at once and later ones every 5 s, even
  // after a refused answer.
  if (readNs != 0 && now - readNs <= 5000000000ull) return;
  readNs = now;
  const vr::EVREye eyes[2] = {vr::Eye_Left, vr::Eye_Right};
  for (int i = 0; i < 2; i++) {
    vr::HmdMatrix34_t m = system->GetEyeToHeadTransform(eyes[i]);
    // Each eye is judged alone: a refused one keeps its previous offset. Only the translation is
    // used, not the rotation.
    if (plausibleEyeOffset(m)) offsets[i] = v3{m.m[0][3], m.m[1][3], m.m[2][3]};
  }
}

}  // namespace tzo::vitrd

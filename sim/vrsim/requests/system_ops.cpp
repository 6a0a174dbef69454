// The system, input and render-model interfaces, as vrsim answers them from its world.
#include <openvr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "answers.h"

using namespace tzo;

namespace vrsim {
namespace {

constexpr uint32_t kLeft = 1, kRight = 2;  // the controllers' device indices

// Null both for an index other than 1 or 2 and for a controller that is not present, so callers
// handle the two alike. Index 0, the headset, gives null as well and has to be tested separately.
const Controller* controllerAt(const Runtime& rt, uint32_t index) {
  const Controller* c = index == kLeft ? &rt.world.left : index == kRight ? &rt.world.right : nullptr;
  return c && c->present ? c : nullptr;
}

bool deviceExists(const Runtime& rt, uint32_t index) { return index == 0 || controllerAt(rt, index); }

TrackedPose wirePose(const vr::TrackedDevicePose_t& p) {
  TrackedPose w;
  // Flattens the 3x4 matrix row by row: i = 7 reads m[1][3], the y translation.
  for (int i = 0; i < 12; i++) w.pose[i] = p.mDeviceToAbsoluteTracking.m[i / 4][i % 4];
  std::copy(p.vVelocity.v, p.vVelocity.v + 3, w.velocity.begin());
  std::copy(p.vAngularVelocity.v, p.vAngularVelocity.v + 3, w.angularVelocity.begin());
  w.result = p.eTrackingResult;
  w.valid = p.bPoseIsValid ? 1 : 0;
  w.connected = p.bDeviceIsConnected ? 1 : 0;
  return w;
}

// 1004 lies inside the run but is left out, so asking for it as a string ends in UnknownProperty.
bool isStringProp(uint32_t prop) { return prop >= 1000 && prop <= 1005 && prop != 1004; }
bool isFloatProp(uint32_t prop) { return prop >= 2001 && prop <= 2003; }

// The device is checked first, then the property's type, then the property itself. Asking for 2002
// as a string on the headset therefore gives WrongDataType, while on an absent controller it gives
// InvalidDevice. On an error `value` is left as it was.
uint32_t stringProp(const Runtime& rt, uint32_t index, uint32_t prop, std::string& value) {
  if (!deviceExists(rt, index)) return vr::TrackedProp_InvalidDevice;
  if (!isStringProp(prop)) return isFloatProp(prop) ? vr::TrackedProp_WrongDataType : vr::TrackedProp_UnknownProperty;
  // The device is known to exist by now, so null here can only mean the headset.
  const Controller* c = controllerAt(rt, index);
  switch (prop) {
    case vr::Prop_TrackingSystemName_String: value = "vrsim"; break;
    case vr::Prop_ModelNumber_String: value = c ? "vrsim controller" : "vrsim headset"; break;
    case vr::Prop_SerialNumber_String: value = index == 0 ? "VRSIM-HMD" : index == kLeft ? "VRSIM-LEFT" : "VRSIM-RIGHT"; break;
    case vr::Prop_RenderModelName_String: value = c ? c->renderModel : "vrsim_headset"; break;
    case vr::Prop_ManufacturerName_String: value = "tzo"; break;
    default: return vr::TrackedProp_UnknownProperty;
  }
  return vr::TrackedProp_Success;
}

uint32_t floatProp(const Runtime& rt, uint32_t index, uint32_t prop, float& value) {
  // Cleared before the checks, so each error return leaves 0 in the reply.
  value = 0;
  if (!deviceExists(rt, index)) return vr::TrackedProp_InvalidDevice;
  if (!isFloatProp(prop)) return isStringProp(prop) ? vr::TrackedProp_WrongDataType : vr::TrackedProp_UnknownProperty;
  if (index != 0) return vr::TrackedProp_UnknownProperty;  // only the headset has display properties
  switch (prop) {
    case vr::Prop_DisplayFrequency_Float: value = rt.world.displayHz; break;
    case vr::Prop_SecondsFromVsyncToPhotons_Float: value = rt.world.vsyncToPhotonsS; break;
    // Derived from the eye offsets rather than stored: eyes at x = -0.032 and 0.032 give 0.064
    // metres.
    case vr::Prop_UserIpdMeters_Float: value = length(rt.world.eyeRight - rt.world.eyeLeft); break;
    default: return vr::TrackedProp_UnknownProperty;
  }
  return vr::TrackedProp_Success;
}

}  // namespace

// The reverse of sourceHandle: a linear search of the map by value. An unknown handle gives an
// empty path, which answerComponentState then matches to neither hand.
std::string sourcePath(const Runtime& rt, uint64_t handle) {
  for (const auto& [path, h] : rt.pathHandles)
    if (h == handle) return path;
  return {};
}

// Puts the 3x3 rotation in the first three columns and the translation in the fourth. Row 1, for
// example, takes p.m[3..5] into m[4..6] and p.t.y into m[7].
Mat34 wireMatrix(const Pose& p) {
  Mat34 m;
  for (int row = 0; row < 3; row++) {
    m[row * 4] = p.m[row * 3];
    m[row * 4 + 1] = p.m[row * 3 + 1];
    m[row * 4 + 2] = p.m[row * 3 + 2];
    m[row * 4 + 3] = row == 0 ? p.t.x : row == 1 ? p.t.y : p.t.z;
  }
  return m;
}

WireEvent wireEvent(const Event& e, uint64_t nowNs) {
  WireEvent w;
  w.has = 1;
  w.type = e.type;
  w.device = e.device;
  // The subtraction is done on whole nanoseconds before the conversion, so large clock values lose
  // no precision: 1,500,000 ns becomes 0.0015 s. It relies on queuedNs not being later than nowNs,
  // which is unsigned.
  w.age = static_cast<float>(static_cast<double>(nowNs - e.queuedNs) / 1e9);
  std::copy(e.data, e.data + sizeof e.data, w.data.begin());
  return w;
}

bool answerPollEvent(RequestContext& s, const PollEventRequest&, PollEventReply& a) {
  // An empty queue is no failure: the reply goes out untouched, as only wireEvent sets `has`.
  if (s.c.events.empty()) return true;
  // Converted before the pop, because front() is a reference that pop_front invalidates. An event
  // is delivered once.
  a.event = wireEvent(s.c.events.front(), s.nowNs);
  s.c.events.pop_front();
  return true;
}

bool answerAckQuit(RequestContext& s, const AckQuitRequest&, AckQuitReply&) {
  s.c.quitAcknowledged = true;
  return true;
}

// Every tracking universe is the same space here: the origin is not looked at.
bool answerPoses(RequestContext& s, const PosesRequest& q, PosesReply& a) {
  // The count comes from the request, so this bounds the loop and the reply. Returning false turns
  // down the request as a whole instead of filling in a reply.
  if (q.count > vr::k_unMaxTrackedDeviceCount) return false;
  const Runtime& rt = s.rt;
  // The state page answers with the same functions (state_page.cpp).
  double at = poseQuerySeconds(rt.startNs, s.nowNs, q.predict);
  for (uint32_t i = 0; i < q.count; i++) {
    const Controller* ctl = controllerAt(rt, i);
    // An index without a device leaves this null but still gets an entry below, so that poses[i]
    // stays the pose of device i.
    const Motion* motion = i == 0 ? &rt.world.head : ctl ? &ctl->motion : nullptr;
    // A controller that is present but not tracked keeps its place in the list with an untracked
    // pose. The headset never takes that branch, since ctl is null for index 0.
    a.poses.push_back(wirePose(ctl && !ctl->tracked ? untrackedPose() : trackedPoseAt(motion, at)));
  }
  return true;
}

bool answerEyeToHead(RequestContext& s, const EyeToHeadRequest& q, EyeToHeadReply& a) {
  // Only the translation is set, and an eye value that is neither left nor right keeps the default
  // pose.
  Pose p;
  if (q.eye == vr::Eye_Left) p.t = s.rt.world.eyeLeft;
  if (q.eye == vr::Eye_Right) p.t = s.rt.world.eyeRight;
  a.transform = wireMatrix(p);
  return true;
}

bool answerVsync(RequestContext& s, const VsyncRequest&, VsyncReply& a) {
  vsyncAt(runtimeSeconds(s.rt, s.nowNs), s.rt.world.displayHz, a.seconds, a.frame);
  a.ok = 1;
  return true;
}

bool answerFloatProp(RequestContext& s, const FloatPropRequest& q, FloatPropReply& a) {
  a.error = floatProp(s.rt, q.device, q.prop, a.value);
  return true;
}

bool answerStringProp(RequestContext& s, const StringPropRequest& q, StringPropReply& a) {
  a.error = stringProp(s.rt, q.device, q.prop, a.value);
  return true;
}

bool answerIndexForRole(RequestContext& s, const IndexForRoleRequest& q, IndexForRoleReply& a) {
  // Stays invalid for an absent controller and for a role other than the two hands.
  a.index = vr::k_unTrackedDeviceIndexInvalid;
  if (q.role == vr::TrackedControllerRole_LeftHand && controllerAt(s.rt, kLeft)) a.index = kLeft;
  if (q.role == vr::TrackedControllerRole_RightHand && controllerAt(s.rt, kRight)) a.index = kRight;
  return true;
}

bool answerRoleForIndex(RequestContext& s, const RoleForIndexRequest& q, RoleForIndexReply& a) {
  a.role = vr::TrackedControllerRole_Invalid;
  // A non-null result means the index is 1 or 2, so anything but kLeft must be the right hand.
  if (controllerAt(s.rt, q.index))
    a.role = q.index == kLeft ? vr::TrackedControllerRole_LeftHand : vr::TrackedControllerRole_RightHand;
  return true;
}

bool answerDeviceClass(RequestContext& s, const DeviceClassRequest& q, DeviceClassReply& a) {
  a.deviceClass = q.index == 0                  ? vr::TrackedDeviceClass_HMD
                  : controllerAt(s.rt, q.index) ? vr::TrackedDeviceClass_Controller
                                                : vr::TrackedDeviceClass_Invalid;
  return true;
}

bool answerConnected(RequestContext& s, const ConnectedRequest& q, ConnectedReply& a) {
  a.connected = deviceExists(s.rt, q.index) ? 1 : 0;
  return true;
}

// Gives a path the same handle each time, making one on first use. The lookup comes before the
// capacity test, so known paths still resolve when the table is full; only a new one then gets 0.
uint64_t sourceHandle(Runtime& rt, const std::string& path) {
  if (auto it = rt.pathHandles.find(path); it != rt.pathHandles.end()) return it->second;
  if (rt.pathHandles.size() >= kMaxPaths) return 0;
  return rt.pathHandles[path] = rt.nextPathHandle++;
}

bool answerSourceHandle(RequestContext& s, const SourceHandleRequest& q, SourceHandleReply& a) {
  Runtime& rt = s.rt;
  const std::string& path = q.path;
  a.error = vr::VRInputError_None;
  // The empty test must come first, as path[0] is read next. A path of 255 bytes passes and one of
  // 256 does not. An embedded NUL is refused because a std::string can carry one where a C string
  // would end. A refused path takes no slot in the table.
  if (path.empty() || path[0] != '/' || path.size() > 255 || path.find('\0') != std::string::npos) {
    a.error = vr::VRInputError_InvalidParam;
  } else if ((a.handle = sourceHandle(rt, path)) == 0) {
    a.error = vr::VRInputError_MaxCapacityReached;
  }
  return true;
}

// No simulated controller has a scroll wheel: `wheel` is not looked at.
bool answerComponentState(RequestContext& s, const ComponentStateRequest& q, ComponentStateReply& a) {
  std::string path = sourcePath(s.rt, q.devicePath);
  const Controller* ctl = path == "/user/hand/left"    ? controllerAt(s.rt, kLeft)
                          : path == "/user/hand/right" ? controllerAt(s.rt, kRight)
                                                       : nullptr;
  // ctl is tested first, which guards the dereferences after it. The model must be the one this
  // very controller uses, so the other hand's model name fails if the two differ.
  bool ok = ctl && ctl->hasThumbstick && q.model == ctl->renderModel && q.component == "thumbstick";
  // When the component is not known, both matrices are still filled, from the default pose, and
  // `ok` is what tells the cases apart.
  Pose p = ok ? thumbstickTransform(ctl->stick) : Pose{};
  a.ok = ok ? 1 : 0;
  a.renderModel = a.local = wireMatrix(p);
  if (ok) {
    a.properties = vr::VRComponentProperty_IsVisible;
    if (thumbstickTouched(ctl->stick)) a.properties |= vr::VRComponentProperty_IsTouched;
    if (ctl->stick.click) a.properties |= vr::VRComponentProperty_IsPressed;
  }
  return true;
}

}  // namespace vrsim

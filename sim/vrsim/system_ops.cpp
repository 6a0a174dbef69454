// The system, input and render-model interfaces, as vrsim answers them from its world.
#include <openvr.h>

#include <cmath>
#include <cstring>

#include "ops.h"

namespace vrsim {
namespace {

constexpr uint32_t kLeft = 1, kRight = 2;  // the controllers' device indices

// Gives null for the headset's index 0, for any index above 2 and for a controller whose `present`
// is false, so the callers treat an absent controller like an index that was never used. A
// controller that is present but not tracked is still returned.
const Controller* controllerAt(const Runtime& rt, uint32_t index) {
  const Controller* c = index == kLeft ? &rt.world.left : index == kRight ? &rt.world.right : nullptr;
  return c && c->present ? c : nullptr;
}

bool deviceExists(const Runtime& rt, uint32_t index) { return index == 0 || controllerAt(rt, index); }

// The field order is the wire layout: the 3x4 matrix row by row, both velocities, the result code,
// then two flag bytes, which makes 18 floats, one u32 and two u8.
void writeTrackedPose(Writer& w, const vr::TrackedDevicePose_t& p) {
  for (const auto& row : p.mDeviceToAbsoluteTracking.m)
    for (float v : row) w.f32(v);
  for (float v : p.vVelocity.v) w.f32(v);
  for (float v : p.vAngularVelocity.v) w.f32(v);
  w.u32(p.eTrackingResult);
  w.u8(p.bPoseIsValid ? 1 : 0);
  w.u8(p.bDeviceIsConnected ? 1 : 0);
}

// 1004 is left out of the range, so asking for it gives UnknownProperty from either getter, not
// WrongDataType.
bool isStringProp(uint32_t prop) { return prop >= 1000 && prop <= 1005 && prop != 1004; }
bool isFloatProp(uint32_t prop) { return prop >= 2001 && prop <= 2003; }

// Checks the device first, then the property's type, then its value. Property 2002 gives
// WrongDataType on the headset but InvalidDevice on index 1 while no left controller is present.
// `value` is left untouched on an error.
uint32_t stringProp(const Runtime& rt, uint32_t index, uint32_t prop, std::string& value) {
  if (!deviceExists(rt, index)) return vr::TrackedProp_InvalidDevice;
  if (!isStringProp(prop)) return isFloatProp(prop) ? vr::TrackedProp_WrongDataType : vr::TrackedProp_UnknownProperty;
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

// Zeroes `value` before any check, because the caller sends it along with the error code. The type
// is checked before the index, so a controller asked for 1000 gets WrongDataType and one asked for
// 2002 gets UnknownProperty.
uint32_t floatProp(const Runtime& rt, uint32_t index, uint32_t prop, float& value) {
  value = 0;
  if (!deviceExists(rt, index)) return vr::TrackedProp_InvalidDevice;
  if (!isFloatProp(prop)) return isStringProp(prop) ? vr::TrackedProp_WrongDataType : vr::TrackedProp_UnknownProperty;
  if (index != 0) return vr::TrackedProp_UnknownProperty;  // only the headset has display properties
  switch (prop) {
    case vr::Prop_DisplayFrequency_Float: value = rt.world.displayHz; break;
    case vr::Prop_SecondsFromVsyncToPhotons_Float: value = rt.world.vsyncToPhotonsS; break;
    // The distance between the two eye offsets: eyes at x -0.032 and 0.032 give 0.064 metres.
    case vr::Prop_UserIpdMeters_Float: value = length(rt.world.eyeRight - rt.world.eyeLeft); break;
    default: return vr::TrackedProp_UnknownProperty;
  }
  return vr::TrackedProp_Success;
}

// Searches the path table backwards, entry by entry. An unknown handle gives an empty string,
// which equals neither hand's path, so OpComponentState then finds no controller.
std::string pathOf(const Runtime& rt, uint64_t handle) {
  for (const auto& [path, h] : rt.pathHandles)
    if (h == handle) return path;
  return {};
}

}  // namespace

// Weaves the separate rotation and translation into a row-major 3x4 matrix: m0 m1 m2 x, m3 m4 m5
// y, m6 m7 m8 z.
void writePose(Writer& w, const Pose& p) {
  for (int row = 0; row < 3; row++) {
    w.f32(p.m[row * 3]);
    w.f32(p.m[row * 3 + 1]);
    w.f32(p.m[row * 3 + 2]);
    w.f32(row == 0 ? p.t.x : row == 1 ? p.t.y : p.t.z);
  }
}

// Each case reads its arguments in wire order and checks `r.done()` before it changes state or
// writes, so a refused request returns false with an empty answer and nothing altered. An unknown
// op returns false too.
bool answerSystem(Runtime& rt, Client& c, uint32_t op, Reader& r, uint64_t nowNs, Writer& w) {
  double s = runtimeSeconds(rt, nowNs);
  switch (op) {
    case OpPollEvent: {
      if (!r.done()) return false;
      // The empty answer keeps the layout of a full one: zeros take the places of the type,
      // device, age and data.
      if (c.events.empty()) {
        w.u8(0);
        for (int i = 0; i < 3; i++) w.u32(0);
        for (int i = 0; i < 48; i++) w.u8(0);
        return true;
      }
      Event e = c.events.front();
      c.events.pop_front();
      w.u8(1);
      w.u32(e.type);
      w.u32(e.device);
      // The event's age is worked out on delivery: one queued 1.5 s before `nowNs` is sent as 1.5.
      w.f32(static_cast<float>(static_cast<double>(nowNs - e.queuedNs) / 1e9));
      w.raw(e.data, sizeof e.data);
      return true;
    }
    case OpAckQuit:
      if (!r.done()) return false;
      c.quitAcknowledged = true;
      return true;
    case OpPoses: {
      r.u32();  // every tracking universe is the same space here
      float predict = r.f32();
      uint32_t count = r.u32();
      // Bounding `count` here also bounds the loop and the size of the answer.
      if (!r.done() || count > vr::k_unMaxTrackedDeviceCount) return false;
      // The state page answers with the same functions (state_page.cpp).
      double at = poseQuerySeconds(rt.startNs, nowNs, predict);
      w.u32(count);
      for (uint32_t i = 0; i < count; i++) {
        const Controller* ctl = controllerAt(rt, i);
        // Index 0 takes the head's motion and a present controller its own; any other index passes
        // a null motion, so the answer still holds `count` poses. A controller that has lost
        // tracking gets untrackedPose() whatever its motion.
        const Motion* motion = i == 0 ? &rt.world.head : ctl ? &ctl->motion : nullptr;
        writeTrackedPose(w, ctl && !ctl->tracked ? untrackedPose() : trackedPoseAt(motion, at));
      }
      return true;
    }
    case OpEyeToHead: {
      uint32_t eye = r.u32();
      if (!r.done()) return false;
      // Only the translation is set. An eye value that is neither left nor right is answered with
      // the default pose, not refused.
      Pose p;
      if (eye == vr::Eye_Left) p.t = rt.world.eyeLeft;
      if (eye == vr::Eye_Right) p.t = rt.world.eyeRight;
      writePose(w, p);
      return true;
    }
    case OpVsync: {
      if (!r.done()) return false;
      float seconds;
      uint64_t frame;
      vsyncAt(s, rt.world.displayHz, seconds, frame);
      w.u8(1);
      w.f32(seconds);
      w.u64(frame);
      return true;
    }
    case OpFloatProp: {
      uint32_t index = r.u32(), prop = r.u32();
      if (!r.done()) return false;
      // Needs no initial value: floatProp sets it before its first return.
      float v;
      uint32_t e = floatProp(rt, index, prop, v);
      w.u32(e);
      w.f32(v);
      return true;
    }
    case OpStringProp: {
      uint32_t index = r.u32(), prop = r.u32();
      if (!r.done()) return false;
      std::string v;
      uint32_t e = stringProp(rt, index, prop, v);
      w.u32(e);
      w.str(v);
      return true;
    }
    case OpIndexForRole: {
      uint32_t role = r.u32();
      if (!r.done()) return false;
      // Stays invalid for any other role, and for a hand whose controller is not present.
      uint32_t index = vr::k_unTrackedDeviceIndexInvalid;
      if (role == vr::TrackedControllerRole_LeftHand && controllerAt(rt, kLeft)) index = kLeft;
      if (role == vr::TrackedControllerRole_RightHand && controllerAt(rt, kRight)) index = kRight;
      w.u32(index);
      return true;
    }
    case OpRoleForIndex: {
      uint32_t index = r.u32();
      if (!r.done()) return false;
      uint32_t role = vr::TrackedControllerRole_Invalid;
      if (controllerAt(rt, index)) role = index == kLeft ? vr::TrackedControllerRole_LeftHand : vr::TrackedControllerRole_RightHand;
      w.u32(role);
      return true;
    }
    case OpDeviceClass: {
      uint32_t index = r.u32();
      if (!r.done()) return false;
      w.u32(index == 0 ? vr::TrackedDeviceClass_HMD
                       : controllerAt(rt, index) ? vr::TrackedDeviceClass_Controller : vr::TrackedDeviceClass_Invalid);
      return true;
    }
    case OpConnected: {
      uint32_t index = r.u32();
      if (!r.done()) return false;
      w.u8(deviceExists(rt, index) ? 1 : 0);
      return true;
    }
    case OpSourceHandle: {
      std::string path = r.str(4096);
      if (!r.done()) return false;
      uint32_t e = vr::VRInputError_None;
      uint64_t h = 0;
      // A std::string can hold a NUL in its middle, hence the search for one. A path over 255
      // bytes gets an InvalidParam answer; the request itself is not refused.
      if (path.empty() || path[0] != '/' || path.size() > 255 || path.find('\0') != std::string::npos) {
        e = vr::VRInputError_InvalidParam;
      } else if (auto it = rt.pathHandles.find(path); it != rt.pathHandles.end()) {
        // Known paths are looked up before the capacity test, so they still resolve once the table
        // is full.
        h = it->second;
      } else if (rt.pathHandles.size() >= kMaxPaths) {
        e = vr::VRInputError_MaxCapacityReached;
      } else {
        // The table belongs to the runtime, not to the client, so a path gets one handle whichever
        // client asks.
        h = rt.pathHandles[path] = rt.nextPathHandle++;
      }
      w.u32(e);
      w.u64(h);
      return true;
    }
    case OpComponentState: {
      std::string model = r.str(4096), component = r.str(4096);
      uint64_t device = r.u64();
      r.u8();  // no simulated controller has a scroll wheel
      if (!r.done()) return false;
      std::string path = pathOf(rt, device);
      const Controller* ctl = path == "/user/hand/left"    ? controllerAt(rt, kLeft)
                              : path == "/user/hand/right" ? controllerAt(rt, kRight)
                                                           : nullptr;
      // The handle must name a hand whose present controller has a thumbstick, and the model and
      // component names must match exactly. Otherwise the full layout is still sent, with a zero
      // flag, default poses and no properties.
      bool ok = ctl && ctl->hasThumbstick && model == ctl->renderModel && component == "thumbstick";
      Pose p = ok ? thumbstickTransform(ctl->stick) : Pose{};
      w.u8(ok ? 1 : 0);
      // OpenVR's component state holds two transforms, one for the render model and one local;
      // both get the same pose.
      writePose(w, p);
      writePose(w, p);
      uint32_t props = 0;
      if (ok) {
        props = vr::VRComponentProperty_IsVisible;
        // A click counts as a touch even with the stick centred. Otherwise the tilt decides:
        // (0.06, 0.08) has length 0.1 and is touched, (0.02, 0.02) has about 0.028 and is not.
        if (ctl->stick.click || std::hypot(ctl->stick.x, ctl->stick.y) > 0.05f) props |= vr::VRComponentProperty_IsTouched;
        if (ctl->stick.click) props |= vr::VRComponentProperty_IsPressed;
      }
      w.u32(props);
      return true;
    }
  }
  return false;
}

}  // namespace vrsim

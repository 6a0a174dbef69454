/*
 * Turns the runtime's animated thumbstick pose into a deflection and a click for each hand.
 * findHandSources and findRenderModels fill in the two keys that readStick needs, the source
 * handle and the model name; until both are there it reports a centred stick. readStick then
 * fetches the component's state, and stickFromTransform does the geometry without calling the
 * runtime.
 */
#include "hand_input.h"

#include <cmath>

namespace tzo::gizmod {

const Stick STICK_L = {{0.0218f, -0.0049f, 0.0565f}, {0.168f, 0.797f, -0.581f}};
const Stick STICK_R = {{-0.0218f, -0.0049f, 0.0564f}, {-0.173f, 0.807f, -0.565f}};

void findHandSources(vr::IVRInput* input, HandInput hands[2]) {
  if (!input) return;
  const char* paths[2] = {"/user/hand/left", "/user/hand/right"};
  for (int i = 0; i < 2; i++) {
    vr::VRInputValueHandle_t handle = 0;
    if (input->GetInputSourceHandle(paths[i], &handle) == vr::VRInputError_None) hands[i].source = handle;
  }
}

void findRenderModels(vr::IVRSystem* system, HandInput hands[2]) {
  const vr::ETrackedControllerRole roles[2] = {vr::TrackedControllerRole_LeftHand,
                                               vr::TrackedControllerRole_RightHand};
  for (int i = 0; i < 2; i++) {
    if (!hands[i].renderModel.empty()) continue;
    vr::TrackedDeviceIndex_t device = system->GetTrackedDeviceIndexForControllerRole(roles[i]);
    // No controller holds this role now; the name stays empty, so the next call asks again.
    if (device >= vr::k_unMaxTrackedDeviceCount) continue;
    char name[256] = {};
    vr::ETrackedPropertyError error = vr::TrackedProp_Success;
    system->GetStringTrackedDeviceProperty(device, vr::Prop_RenderModelName_String, name, sizeof name,
                                           &error);
    name[sizeof name - 1] = 0;
    if (error == vr::TrackedProp_Success) hands[i].renderModel = name;
  }
}

void stickFromTransform(const vr::HmdMatrix34_t& component, const Stick& stick, HandInput& hand) {
  hand.x = hand.y = 0;
  hand.click = false;
  const Pose transform = fromVR(component);
  // The rotation as a unit quaternion with w >= 0, and the rotation rebuilt from it.
  quat q = quatFrom(transform);
  const Pose rotation = poseFrom(q, {0, 0, 0});
  // q and -q are the same rotation; with w >= 0 the sign of c below follows the real tilt instead
  // of pointing the opposite way.
  if (q.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
  const v3 a = normalize(stick.axis);
  if (length(a) == 0) return;
  const v3 side = normalize(v3{1, 0, 0} - a * dot(a, {1, 0, 0}));
  const v3 forward = normalize(v3{0, 0, -1} - a * dot(a, {0, 0, -1}));
  // A tilt by theta towards D (perpendicular to the axis) gives c = sin(theta / 2) D.
  const v3 c = cross({q.x, q.y, q.z}, a);
  // sin(theta / 2) over 0.165: a tilt of 10 degrees gives 0.087 / 0.165, about 0.53.
  float x = dot(c, side) / 0.165f, y = dot(c, forward) / 0.165f;
  const float len = std::sqrt(x * x + y * y);
  // Scaled back to the unit circle, which keeps the direction: (1.2, 0.9) becomes (0.8, 0.6).
  if (len > 1) {
    x /= len;
    y /= len;
  }
  if (!std::isfinite(x) || !std::isfinite(y)) return;  // a transform that is no rotation
  hand.x = x;
  hand.y = y;
  // How far the pivot itself moved along the axis: a pure tilt about it gives 0, a push of 0.3 mm
  // gives -0.0003 and clicks.
  hand.click = dot(transform.t + rotation.apply(stick.pivot) - stick.pivot, a) < -0.00025f;
}

void readStick(vr::IVRRenderModels* renderModels, HandInput& hand, const Stick& stick) {
  hand.x = hand.y = 0;
  hand.click = false;
  if (hand.renderModel.empty() || hand.source == 0 || !renderModels) return;
  vr::RenderModel_ControllerMode_State_t mode = {};
  mode.bScrollWheelVisible = false;
  vr::RenderModel_ComponentState_t state = {};
  if (!renderModels->GetComponentStateForDevicePath(hand.renderModel.c_str(), "thumbstick", hand.source,
                                                    &mode, &state))
    return;
  stickFromTransform(state.mTrackingToComponentRenderModel, stick, hand);
}

}  // namespace tzo::gizmod

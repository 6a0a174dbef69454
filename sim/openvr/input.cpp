// IVRInput (input source handles) and IVRRenderModels (component states), requests to vrsim.
#include "client.h"
#include "interface_bases.h"

namespace vrsim {
namespace {

struct Input : IVRInputBase {
  // Sends the path and expects an error code followed by a handle. *out is written only when the
  // code is VRInputError_None, so after a failure the caller still has its old value.
  vr::EVRInputError GetInputSourceHandle(const char* path, vr::VRInputValueHandle_t* out) override {
    if (!path || !out) return vr::VRInputError_InvalidParam;
    Writer w;
    w.str(path);
    std::string reply;
    if (!call(OpSourceHandle, w, reply)) return vr::VRInputError_IPCError;
    Reader r(reply.data(), reply.size());
    uint32_t e = r.u32();
    uint64_t h = r.u64();
    if (!r.done()) return vr::VRInputError_IPCError;
    if (e == vr::VRInputError_None) *out = h;
    return static_cast<vr::EVRInputError>(e);
  }
};

struct RenderModels : IVRRenderModelsBase {
  // The reply is a success byte, two 3x4 matrices row by row, and the property bits. They are read
  // into a local first, so *out changes only when the reply is complete and reports success.
  bool GetComponentStateForDevicePath(const char* model, const char* component, vr::VRInputValueHandle_t devicePath,
                                      const vr::RenderModel_ControllerMode_State_t* state,
                                      vr::RenderModel_ComponentState_t* out) override {
    if (!model || !component || !out) return false;
    Writer w;
    w.str(model);
    w.str(component);
    w.u64(devicePath);
    // state may be null, which is sent as a hidden scroll wheel. Of its fields only this one is
    // passed on.
    w.u8(state && state->bScrollWheelVisible ? 1 : 0);
    std::string reply;
    if (!call(OpComponentState, w, reply)) return false;
    Reader r(reply.data(), reply.size());
    bool ok = r.u8() != 0;
    vr::RenderModel_ComponentState_t s;
    for (auto& row : s.mTrackingToComponentRenderModel.m)
      for (float& v : row) v = r.f32();
    for (auto& row : s.mTrackingToComponentLocal.m)
      for (float& v : row) v = r.f32();
    s.uProperties = r.u32();
    if (!r.done() || !ok) return false;
    *out = s;
    return true;
  }
};

}  // namespace

vr::IVRInput* inputInterface() {
  // One object serves the whole process; callers must not delete it.
  static Input i;
  return &i;
}

vr::IVRRenderModels* renderModelsInterface() {
  static RenderModels m;
  return &m;
}

}  // namespace vrsim

// IVRInput (input source handles) and IVRRenderModels (component states), requests to vrsim.
#include "client.h"
#include "interface_bases.h"

namespace vrsim {
namespace {

// Turns two OpenVR lookups, the handle behind an input source path and the state of a controller
// component, into single requests sent through ask(). Both methods check their pointers first and
// write their outputs only when the runtime reports success. Neither object keeps state, so the
// accessors at the end can share one of each across the process.
struct Input : IVRInputBase {
  vr::EVRInputError GetInputSourceHandle(const char* path, vr::VRInputValueHandle_t* out) override {
    if (!path || !out) return vr::VRInputError_InvalidParam;
    SourceHandleReply a;
    if (!ask(SourceHandleRequest{path}, a)) return vr::VRInputError_IPCError;
    if (a.error == vr::VRInputError_None) *out = a.handle;
    return static_cast<vr::EVRInputError>(a.error);
  }
};

struct RenderModels : IVRRenderModelsBase {
  bool GetComponentStateForDevicePath(const char* model, const char* component, vr::VRInputValueHandle_t devicePath,
                                      const vr::RenderModel_ControllerMode_State_t* state,
                                      vr::RenderModel_ComponentState_t* out) override {
    if (!model || !component || !out) return false;
    ComponentStateReply a;
    // A null state is allowed and travels as 0, just like a hidden scroll wheel. No answer and a
    // refusal by the runtime both end in false, with out untouched.
    if (!ask(ComponentStateRequest{model, component, devicePath, uint8_t(state && state->bScrollWheelVisible ? 1 : 0)}, a) ||
        !a.ok)
      return false;
    out->mTrackingToComponentRenderModel = fromWire(a.renderModel);
    out->mTrackingToComponentLocal = fromWire(a.local);
    out->uProperties = a.properties;
    return true;
  }
};

}  // namespace

vr::IVRInput* inputInterface() {
  static Input i;
  return &i;
}

vr::IVRRenderModels* renderModelsInterface() {
  static RenderModels m;
  return &m;
}

}  // namespace vrsim

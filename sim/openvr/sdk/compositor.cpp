// IVRCompositor for overlay applications: the queries they make get what a running compositor
// tells an overlay application (standing tracking space, no scene focus, nothing to render);
// submitting a scene is refused as the compositor refuses it from an application that is no scene
// application, with one line in vrsim's log per method.
#include <string>

#include "client.h"
#include "interface_bases.h"
#include "not_simulated.h"
#include "served.h"

namespace vrsim {
namespace {

vr::EVRCompositorError refuseScene(const char* method) {
  noteOnce("IVRCompositor::" + std::string(method) +
           " refused: an overlay application submits no scene (VRCompositorError_IsNotSceneApplication)");
  return vr::VRCompositorError_IsNotSceneApplication;
}

struct Compositor : IVRCompositorBase {
  vr::ETrackingUniverseOrigin origin = vr::TrackingUniverseStanding;

  void SetTrackingSpace(vr::ETrackingUniverseOrigin eOrigin) override { origin = eOrigin; }
  vr::ETrackingUniverseOrigin GetTrackingSpace() override { return origin; }
  vr::EVRCompositorError WaitGetPoses(vr::TrackedDevicePose_t*, uint32_t, vr::TrackedDevicePose_t*, uint32_t) override {
    return refuseScene("WaitGetPoses");
  }
  vr::EVRCompositorError Submit(vr::EVREye, const vr::Texture_t*, const vr::VRTextureBounds_t*, vr::EVRSubmitFlags) override {
    return refuseScene("Submit");
  }
  vr::EVRCompositorError SubmitWithArrayIndex(vr::EVREye, const vr::Texture_t*, uint32_t, const vr::VRTextureBounds_t*,
                                              vr::EVRSubmitFlags) override {
    return refuseScene("SubmitWithArrayIndex");
  }
  void PostPresentHandoff() override { refuseScene("PostPresentHandoff"); }
  void ClearLastSubmittedFrame() override {}
  float GetFrameTimeRemaining() override { return 0; }
  float GetCurrentGridAlpha() override { return 0; }
  void CompositorBringToFront() override {}
  void CompositorGoToBack() override {}
  bool IsFullscreen() override { return false; }
  uint32_t GetCurrentSceneFocusProcess() override { return 0; }
  uint32_t GetLastFrameRenderer() override { return 0; }
  bool CanRenderScene() override { return false; }
  bool IsMirrorWindowVisible() override { return false; }
  bool ShouldAppRenderWithLowResources() override { return false; }
  void SuspendRendering(bool) override {}
  bool IsMotionSmoothingEnabled() override { return false; }
  bool IsMotionSmoothingSupported() override { return false; }
  bool IsCurrentSceneFocusAppLoading() override { return false; }
  uint32_t GetVulkanInstanceExtensionsRequired(char* pchValue, uint32_t unBufferSize) override {
    if (pchValue && unBufferSize > 0) pchValue[0] = '\0';
    return 1;  // the empty list, its terminator included
  }
  uint32_t GetVulkanDeviceExtensionsRequired(VkPhysicalDevice_T*, char* pchValue, uint32_t unBufferSize) override {
    return GetVulkanInstanceExtensionsRequired(pchValue, unBufferSize);
  }
};

}  // namespace

void* headerOnlyInterface(const char* version) {
  static Compositor c;
  if (version && std::string(version) == vr::IVRCompositor_Version) return static_cast<vr::IVRCompositor*>(&c);
  return nullptr;
}

}  // namespace vrsim

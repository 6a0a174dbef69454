// IVRCompositor for overlay applications: the queries they make get what a running compositor
// tells an overlay application (standing tracking space, no scene focus, nothing to render);
// submitting a scene is refused as the compositor refuses it from an application that is no scene
// application, with one line in vrsim's log per method (scene applications themselves are refused
// at VR_Init).
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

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

// Until the display's next vsync (at most one frame at the slowest rate a display runs).
void waitForVsync() {
  vr::IVRSystem* system = systemInterface();
  float hz = system->GetFloatTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_DisplayFrequency_Float);
  float period = 1.0f / std::clamp(hz > 0 ? hz : 90.0f, 24.0f, 240.0f);
  float since = 0;
  if (!system->GetTimeSinceLastVsync(&since, nullptr)) since = 0;
  // A little past it, so that the frame counter has surely moved on.
  float wait = period - std::clamp(since, 0.0f, period) + 0.0005f;
  std::this_thread::sleep_for(std::chrono::duration<float>(wait));
}

struct Compositor : IVRCompositorBase {
  vr::ETrackingUniverseOrigin origin = vr::TrackingUniverseStanding;

  void SetTrackingSpace(vr::ETrackingUniverseOrigin eOrigin) override { origin = eOrigin; }
  vr::ETrackingUniverseOrigin GetTrackingSpace() override { return origin; }
  // Refused after the next vsync, as a compositor paces it, so that a loop that ignores the error
  // runs at the display's rate rather than spinning; the poses are zeroed (none valid).
  vr::EVRCompositorError WaitGetPoses(vr::TrackedDevicePose_t* pRenderPoseArray, uint32_t unRenderPoseArrayCount,
                                      vr::TrackedDevicePose_t* pGamePoseArray, uint32_t unGamePoseArrayCount) override {
    zeroOutput(pRenderPoseArray, unRenderPoseArrayCount, false);
    zeroOutput(pGamePoseArray, unGamePoseArrayCount, false);
    waitForVsync();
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

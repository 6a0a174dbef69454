// A private vrsim, and this process connected to it as an overlay application through the SDK's
// header and library, for the tests that call the runtime module directly.
#pragma once

#include <openvr.h>

#include <cstdlib>

#include "e2e.h"

class SdkSession : public VitrdE2E {
 protected:
  vr::IVROverlay* overlays = nullptr;
  vr::IVRInput* input = nullptr;

  void SetUp() override {
    VitrdE2E::SetUp();
    startVrsim();
    setenv("VRSIM_SOCKET", socket.c_str(), 1);
    vr::EVRInitError e = vr::VRInitError_None;
    ASSERT_NE(vr::VR_Init(&e, vr::VRApplication_Overlay), nullptr)
        << vr::VR_GetVRInitErrorAsEnglishDescription(e);
    overlays = vr::VROverlay();
    input = vr::VRInput();
    ASSERT_NE(overlays, nullptr);
    ASSERT_NE(input, nullptr);
  }
  void TearDown() override {
    vr::VR_Shutdown();
    VitrdE2E::TearDown();
  }
};

// The classes the interface objects implement when built against our OpenVR header: the header's
// interfaces themselves, every method of which the library answers.
#pragma once

#include <openvr.h>

namespace vrsim {

using IVRSystemBase = vr::IVRSystem;
using IVROverlayBase = vr::IVROverlay;
using IVRInputBase = vr::IVRInput;
using IVRRenderModelsBase = vr::IVRRenderModels;
using IVRIPCResourceManagerClientBase = vr::IVRIPCResourceManagerClient;
using IVRSettingsBase = vr::IVRSettings;
using IVRApplicationsBase = vr::IVRApplications;
using IVRNotificationsBase = vr::IVRNotifications;
using IVRChaperoneBase = vr::IVRChaperone;
using IVRChaperoneSetupBase = vr::IVRChaperoneSetup;
using IVRTrackedCameraBase = vr::IVRTrackedCamera;

}  // namespace vrsim

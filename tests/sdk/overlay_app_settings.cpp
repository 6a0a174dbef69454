/*
 * Gets the settings interface from the OpenVR runtime, makes two reads and a write through it, and
 * reports every outcome in one printf at the end.
 */
#include "overlay_app_settings.h"

#include <openvr.h>

#include <cstdio>

void readAndWriteSettings(const std::string& key) {
  vr::EVRInitError initError = vr::VRInitError_None;
  auto* settings = static_cast<vr::IVRSettings*>(vr::VR_GetGenericInterface(vr::IVRSettings_Version, &initError));
  // Without the interface there is nothing to call, so the one line printed names the init error
  // instead.
  if (!settings) {
    std::printf("settings: %s\n", vr::VR_GetVRInitErrorAsSymbol(initError));
    return;
  }
  // One error variable per call, so that no call overwrites a result still to be printed.
  vr::EVRSettingsError read = vr::VRSettingsError_None, unknown = vr::VRSettingsError_None,
                       wrote = vr::VRSettingsError_None;
  float scale = settings->GetFloat(vr::k_pch_SteamVR_Section, vr::k_pch_SteamVR_SupersampleScale_Float, &read);
  // The value is dropped: only the error is reported.
  settings->GetBool("tzo_overlay_app", "neverSet", &unknown);
  settings->SetString("tzo_overlay_app", "lastKey", key.c_str(), &wrote);
  std::printf("settings: supersampleScale %g (%s), unknown key %s, wrote tzo_overlay_app/lastKey %s: %s\n", scale,
              settings->GetSettingsErrorNameFromEnum(read), settings->GetSettingsErrorNameFromEnum(unknown), key.c_str(),
              settings->GetSettingsErrorNameFromEnum(wrote));
}

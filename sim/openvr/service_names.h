// Names of the error codes of IVRSettings, IVRApplications and IVRTrackedCamera, as their
// Get...NameFromEnum methods and vrsim's control commands give them.
#pragma once

#include <cstdint>

namespace vrsim {

// "VRSettingsError_UnsetSettingHasNoDefault" for 5; "VRSettingsError_Unknown" for a code without a name.
const char* settingsErrorName(uint32_t error);
const char* applicationErrorName(uint32_t error);
const char* cameraErrorName(uint32_t error);

}  // namespace vrsim

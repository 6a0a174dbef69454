// The interface versions of the runtime's services: settings, applications, the play area,
// notifications and the tracked camera.
#include <cstring>

#include "client.h"
#include "served.h"

namespace vrsim {

void* runtimeServiceInterface(const char* version) {
  if (!version) return nullptr;
  if (std::strcmp(version, vr::IVRSettings_Version) == 0) return settingsInterface();
  if (std::strcmp(version, vr::IVRApplications_Version) == 0) return applicationsInterface();
  if (std::strcmp(version, vr::IVRNotifications_Version) == 0) return notificationsInterface();
  if (std::strcmp(version, vr::IVRChaperone_Version) == 0) return chaperoneInterface();
  if (std::strcmp(version, vr::IVRChaperoneSetup_Version) == 0) return chaperoneSetupInterface();
  if (std::strcmp(version, vr::IVRTrackedCamera_Version) == 0) return trackedCameraInterface();
  return nullptr;
}

}  // namespace vrsim

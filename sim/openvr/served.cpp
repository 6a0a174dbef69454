// The interface versions of the OpenVR header the library is built against, then those of the
// older releases, each with its own header's method table.
#include "served.h"

#include <cstring>

#include "client.h"

namespace vrsim {

void* servedInterface(const char* version) {
  if (!version) return nullptr;
  if (std::strcmp(version, vr::IVRSystem_Version) == 0) return systemInterface();
  if (std::strcmp(version, vr::IVROverlay_Version) == 0) return overlayInterface();
  if (std::strcmp(version, vr::IVRIPCResourceManagerClient_Version) == 0) return resourceInterface();
  if (std::strcmp(version, vr::IVRInput_Version) == 0) return inputInterface();
  if (std::strcmp(version, vr::IVRRenderModels_Version) == 0) return renderModelsInterface();
  if (void* o = runtimeServiceInterface(version)) return o;
  if (void* o = headerOnlyInterface(version)) return o;
  return historyInterface(version);
}

bool interfaceServed(const char* version) { return servedInterface(version) != nullptr; }

}  // namespace vrsim

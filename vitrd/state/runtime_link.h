// The daemon's link to SteamVR: the three OpenVR interfaces it calls and the processes it watches.
#pragma once

#include <openvr.h>

namespace tzo::vitrd {

struct RuntimeLink {
  // Null until fetched after VR_Init.
  vr::IVRSystem* vrSystem = nullptr;
  vr::IVROverlay* vrOverlay = nullptr;
  vr::IVRIPCResourceManagerClient* vrIpc = nullptr;
  bool vrInited = false;
  // Watched processes; -1 when not found.
  int parentPid = -1;
  int vrserverPid = -1;
  int vrcompositorPid = -1;

  // VR_Shutdown once VR_Init succeeded; the interfaces are forgotten. Safe to repeat.
  void shutdown() {
    if (!vrInited) return;
    vr::VR_Shutdown();
    vrInited = false;
    vrSystem = nullptr;
    vrOverlay = nullptr;
    vrIpc = nullptr;
  }
};

}  // namespace tzo::vitrd

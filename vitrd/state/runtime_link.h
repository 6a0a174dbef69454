// The daemon's link to SteamVR: the three OpenVR interfaces it calls and the processes it watches.
#pragma once

#include <openvr.h>

#include "steamvr_watch.h"

namespace tzo::vitrd {

struct RuntimeLink {
  // Null until fetched after VR_Init.
  vr::IVRSystem* vrSystem = nullptr;
  vr::IVROverlay* vrOverlay = nullptr;
  vr::IVRIPCResourceManagerClient* vrIpc = nullptr;
  bool vrInited = false;
  // Watched processes: the parent (-1 when not recorded), and SteamVR's vrserver and vrcompositor
  // with the time of the last look at them.
  int parentPid = -1;
  SteamVRWatch steamvr;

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

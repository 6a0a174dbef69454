// The watch on SteamVR from a daemon's loop: its event queue and its two processes. The daemons are
// its clients and never start it; when it quits or its processes go, a daemon stops and a fresh one
// connects to the next SteamVR.
#pragma once

#include <openvr.h>

#include <cstdint>

namespace tzo {

inline constexpr uint64_t kSteamVRCheckNs = 2'000'000'000ull;  // between looks at the processes

struct SteamVRWatch {
  int serverPid = -1;      // "vrserver"; below 1 when not found
  int compositorPid = -1;  // "vrcompositor"; below 1 when not found (not watched then)
  uint64_t lastCheckNs = 0;
};

// Both processes looked up by name.
SteamVRWatch findSteamVR();

struct SteamVRCheck {
  bool ran = false;  // the processes were looked at this time
  bool serverGone = false;
  bool compositorGone = false;
  bool gone() const { return serverGone || compositorGone; }
};
// At most every kSteamVRCheckNs: whether each watched process still runs, checked on its own, so
// that when SteamVR goes as a whole both are reported.
SteamVRCheck checkSteamVR(SteamVRWatch& watch, uint64_t nowNs);

// Drains the runtime's event queue; each quit event is acknowledged ("exiting") as it is read. The
// number of quit events read.
int drainRuntimeEvents(vr::IVRSystem* system);

}  // namespace tzo

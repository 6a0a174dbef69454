/*
 * Looks up the two SteamVR processes once, tests those pids again at intervals, and empties the
 * runtime's event queue.
 */
#include "steamvr_watch.h"

#include "peers.h"

namespace tzo {

namespace {

constexpr const char* kServer = "vrserver";
constexpr const char* kCompositor = "vrcompositor";

}  // namespace

SteamVRWatch findSteamVR() {
  SteamVRWatch w;
  w.serverPid = findPid(kServer);
  w.compositorPid = findPid(kCompositor);
  return w;
}

SteamVRCheck checkSteamVR(SteamVRWatch& watch, uint64_t nowNs) {
  SteamVRCheck c;
  // A skipped look leaves every flag false, so only a result with `ran` set says anything about
  // the processes.
  if (nowNs - watch.lastCheckNs < kSteamVRCheckNs) return c;
  watch.lastCheckNs = nowNs;
  c.ran = true;
  // A process not found at the lookup is never reported gone.
  c.serverGone = watch.serverPid > 0 && !pidIs(watch.serverPid, kServer);
  c.compositorGone = watch.compositorPid > 0 && !pidIs(watch.compositorPid, kCompositor);
  return c;
}

int drainRuntimeEvents(vr::IVRSystem* system) {
  int quits = 0;
  vr::VREvent_t ev;
  while (system->PollNextEvent(&ev, sizeof ev)) {
    if (ev.eventType != vr::VREvent_Quit) continue;
    system->AcknowledgeQuit_Exiting();
    quits++;
  }
  return quits;
}

}  // namespace tzo

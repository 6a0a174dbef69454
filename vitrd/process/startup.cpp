// Start-up after the state record exists: parent watch, single instance, SteamVR, GPU, programs,
// room map, timers, feed calibration and the first spec. Each failing step prints one line and
// gives the exit code that tells whether a later retry makes sense (75) or not (1).
#include <GLES3/gl3.h>
#include <unistd.h>

#include <cstdio>

#include "exit_code.h"
#include "log.h"
#include "paths.h"
#include "peers.h"
#include "pose.h"
#include "process/eye_offset.h"
#include "state/locks.h"
#include "state/vitrd.h"
#include "steps/apply.h"
#include "steps/room_keep.h"
#include "steps/test_room.h"
#include "steps/watch.h"

namespace tzo::vitrd {

Vitrd::Vitrd(const Options& o) : opt(o), backdrop(chooseBackdrop(o)) {
  frameClock.startNs = monoNowNs();
  runtime.parentPid = static_cast<int>(getppid());
}

namespace {

// With the demo option the built-in spec is applied once (the file is never read); otherwise the
// watch is set up and the first reading happens in the loop.
void startSpec(Vitrd& v) {
  if (!v.opt.demo) {
    watchSpec(v.specWatch, v.opt.spec);
    return;
  }
  Spec s;
  std::string error;
  if (parseSpec(kDemoSpec, s, error)) applySpec(v, s);
  logging::say("spec", logging::Level::info, "using the built-in demo spec");
}

// SIGTERM when the parent dies. False when it died before the request took effect.
bool watchParent(Vitrd& v) {
  if (v.opt.orphanOk) return true;
  if (!tzo::watchParent(v.runtime.parentPid)) {
    logging::sayErr("process", logging::Level::error, "parent already gone");
    return false;
  }
  return true;
}

// The status file's directory and both locks. Only a lock another process holds
// is worth a retry (75); a path that cannot be locked at all is a set-up error.
bool takeLock(HeldLock& lock, const std::string& path, const std::string& holder, ExitCode& code) {
  bool held = false;
  std::string error;
  lock.path = path;
  lock.fd = lockPath(path, held, error);
  if (lock.fd >= 0) return true;
  if (held) {
    logging::sayErr("process", logging::Level::error, "another vitrd holds %s", holder.c_str());
    code = ExitCode::TryLater;
  } else {
    logging::sayErr("process", logging::Level::error, "cannot lock %s: %s", path.c_str(), error.c_str());
    code = ExitCode::SetupError;
  }
  return false;
}

bool takeLocks(Vitrd& v, ExitCode& code) {
  mkdirs(dirname(v.opt.out), kPrivateDirMode);
  std::string outLock = outLockPath(v.opt.out);
  std::string keyLock = keyLockPath(v.opt.keyPrefix);
  return takeLock(v.locks.held[0], outLock, outLock, code) &&
         takeLock(v.locks.held[1], keyLock, keyLock + " (key prefix " + v.opt.keyPrefix + ")", code);
}

// SteamVR's processes (never started here), VR_Init and the three interfaces.
bool connectSteamVR(Vitrd& v, ExitCode& code) {
  v.runtime.steamvr = findSteamVR();
  if (v.runtime.steamvr.serverPid < 1) {
    logging::sayErr("process", logging::Level::error, "SteamVR (vrserver) is not running; not starting it");
    code = ExitCode::TryLater;
    return false;
  }
  vr::EVRInitError err = vr::VRInitError_None;
  vr::VR_Init(&err, vr::VRApplication_Overlay);
  if (err != vr::VRInitError_None) {
    vr::VR_Shutdown();
    logging::sayErr("process", logging::Level::error, "VR_Init: %s",
                    vr::VR_GetVRInitErrorAsEnglishDescription(err));
    code = ExitCode::TryLater;
    return false;
  }
  v.runtime.vrInited = true;
  v.runtime.vrOverlay = vr::VROverlay();
  v.runtime.vrSystem = vr::VRSystem();
  vr::EVRInitError ipcErr = vr::VRInitError_None;
  v.runtime.vrIpc = static_cast<vr::IVRIPCResourceManagerClient*>(
      vr::VR_GetGenericInterface(vr::IVRIPCResourceManagerClient_Version, &ipcErr));
  if (!v.runtime.vrOverlay || !v.runtime.vrSystem || !v.runtime.vrIpc) {
    logging::sayErr("process", logging::Level::error, "OpenVR interfaces missing");
    code = ExitCode::SetupError;
    return false;
  }
  return true;
}

// The calibrated eye's eye-to-head transform, for room integration.
void readCalibratedEye(Vitrd& v) {
  const FeedCalib& c = v.feed.calib;
  logging::say("process", logging::Level::info,
               "feed calibration %s: u=%.4fx%+.4f v=%.4fy%+.4f latency %.1f ms, %s eye", c.source.c_str(),
               c.su, c.ou, c.sv, c.ov, c.latencyMs, c.rightEye ? "right" : "left");
  vr::HmdMatrix34_t m = v.runtime.vrSystem->GetEyeToHeadTransform(c.rightEye ? vr::Eye_Right : vr::Eye_Left);
  if (!feedEyeToHead(m, c.rightEye, v.feed.eyeToHead))
    logging::say("process", logging::Level::warn,
                 "feed eye-to-head transform implausible (offset %.3f %.3f %.3f m); using %.3f 0 0",
                 m.m[0][3], m.m[1][3], m.m[2][3], v.feed.eyeToHead.t.x);
}

}  // namespace

bool Vitrd::startUp(ExitCode& code) {
  code = ExitCode::Stopped;
  if (!watchParent(*this)) return false;
  if (!takeLocks(*this, code)) return false;
  if (!connectSteamVR(*this, code)) return false;

  code = ExitCode::SetupError;
  if (!gfx.init()) return false;
  logging::sayLine("gpu", logging::Level::info, gfxSummary(gfx));
  logging::say("process", logging::Level::info, "vrserver pid %d, vrcompositor pid %d, parent pid %d%s",
               runtime.steamvr.serverPid, runtime.steamvr.compositorPid, runtime.parentPid,
               opt.orphanOk ? " (orphan ok)" : "");
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  if (!buildPrograms()) return false;
  if (!room.map.init(gfx, programs.progRoomUpdate, programs.progPush, programs.progPull, programs.progRow,
                     programs.progHfill, vao, opt.roomDepth))
    return false;
  if (backdrop.room == RoomSource::Feed) restoreRoom(room.map, backdrop);

  renderTimer.create(&gfx, "render");
  room.timer.create(&gfx, "room");
  renderTimer.keepSamples = opt.bench;

  feed.calib.load();
  readCalibratedEye(*this);
  if (!opt.noFeed) feed.capture.start(opt.feed, opt.feedKeep);

  if (backdrop.room == RoomSource::TestRoom)
    logging::sayLine("room", logging::Level::info, testBackdropLine(opt));

  code = ExitCode::Stopped;
  startSpec(*this);
  return true;
}

}  // namespace tzo::vitrd

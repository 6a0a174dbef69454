// The main loop. Each iteration: SteamVR's events, the parent and SteamVR's processes, the spec, a
// re-layout when a scale changed, then one of three regimes: idle (spec closed or dashboard
// hidden), waiting for tracking (no valid controller or head pose), or drawing one frame, paced to
// the frame period. Every step returns its verdict; the loop alone stops the daemon.
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <span>

#include "atomic_file.h"
#include "daemon_signals.h"
#include "debug.h"
#include "dump.h"
#include "frame.h"
#include "gizmod.h"
#include "log.h"
#include "log_event.h"
#include "peers.h"
#include "placement.h"
#include "single_instance.h"
#include "status.h"
#include "steamvr_watch.h"
#include "utf8.h"
#include "video.h"

namespace tzo::gizmod {

namespace {

constexpr uint64_t kSec = 1000000000ull;
constexpr uint64_t kMs = 1000000ull;

void sleepUntil(uint64_t monoNs) {
  timespec ts = {time_t(monoNs / kSec), long(monoNs % kSec)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

// Seconds ahead that the poses are asked for: two frames, less the time since the last vertical
// sync, plus the display's delay from vertical sync to photons.
float predictedSeconds(vr::IVRSystem* sys) {
  float sinceVsync = 0;
  uint64_t frame = 0;
  sys->GetTimeSinceLastVsync(&sinceVsync, &frame);
  float hz =
      sys->GetFloatTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_DisplayFrequency_Float);
  float toPhotons = sys->GetFloatTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                                       vr::Prop_SecondsFromVsyncToPhotons_Float);
  float frameTime = hz > 1 ? 1 / hz : 1.0f / 90;
  return 2 * frameTime - sinceVsync + toPhotons;
}

}  // namespace

Verdict Gizmod::writeStatus(bool ok, int64_t frameCount, float rate, float workMs) {
  const bool single = locksStillHeld(std::span(&lock, 1), lockLost);
  const Verdict verdict = single ? kGoOn : stopWith(ExitCode::TryLater);
  if (!single && ok) return verdict;
  StatusValues s;
  s.pid = int(getpid());
  s.ok = ok;
  s.key = opt.key;
  s.frames = frameCount;
  s.fps = rate;
  s.cpuMs = workMs;
  s.updated = int64_t(time(nullptr));
  // A failed write is retried at the next; only something at the path that is not a regular file
  // (left alone) is said, once.
  std::string error;
  std::string refusal = writeStatusFile(opt.out, s, layout, error) ? "" : replaceRefusal(opt.out);
  if (!refusal.empty() && refusal != statusRefusal)
    logging::say("gizmod", logging::Level::error, "gizmod: cannot write %s: %s", logSafe(opt.out).c_str(),
                 refusal.c_str());
  statusRefusal = refusal;
  lastStatusNs = nowNs();
  return verdict;
}

Verdict Gizmod::checkProcesses(uint64_t now) {
  // SteamVR quitting is an orderly stop: the daemon goes with it.
  if (drainRuntimeEvents(vrSystem) > 0) {
    logging::say("gizmod", logging::Level::info, "gizmod: SteamVR is quitting");
    return stopWith(ExitCode::Stopped);
  }
  if (!opt.orphanOk && parentMayHaveChanged(idleWait) && parentChanged(parentPid)) {
    logging::say("gizmod", logging::Level::info, "gizmod: parent %d exited", parentPid);
    return stopWith(ExitCode::Stopped);
  }
  const SteamVRCheck c = checkSteamVR(steamvr, now);
  if (c.serverGone)
    logging::say("gizmod", logging::Level::warn, "gizmod: SteamVR (vrserver %d) went away",
                 steamvr.serverPid);
  if (c.compositorGone)
    logging::say("gizmod", logging::Level::warn, "gizmod: vrcompositor %d went away", steamvr.compositorPid);
  return c.gone() ? stopWith(ExitCode::TryLater) : kGoOn;
}

Verdict Gizmod::relayoutIfScaled() {
  if (std::fabs(spec.scale - layoutScale) <= 0.00001f &&
      std::fabs(spec.nanoScale - layoutNanoScale) <= 0.00001f)
    return kGoOn;
  layout = makeLayout(spec.scale, spec.nanoScale);
  layoutScale = spec.scale;
  layoutNanoScale = spec.nanoScale;
  if (!allocTargets()) {
    logging::say("gizmod", logging::Level::error, "cannot allocate %dx%d", layout.texW, layout.texH);
    // The runtime refusing an import (its compositor gone or restarting) is worth a fresh start
    // later; targets our own GPU cannot make are not.
    return stopWith(importRefused ? ExitCode::TryLater : ExitCode::SetupError);
  }
  const Verdict written = writeStatus(true, frames, 0, 0);
  logging::say("gizmod", logging::Level::info, "layout %dx%d (scale %.3f)", layout.texW, layout.texH,
               double(spec.scale));
  logging::event("gizmod", "layout", {{"w", layout.texW}, {"h", layout.texH}, {"scale", double(spec.scale)}});
  return written;
}

Verdict Gizmod::idle(uint64_t now, uint64_t sleep) {
  Verdict verdict = now - lastStatusNs > 2 * kSec ? writeStatus(true, frames, 0, cpuMs) : kGoOn;
  drawing = false;
  if (!verdict.stop) waitIdle(idleWait, sleep);
  return verdict;
}

void Gizmod::loop() {
  rateStartNs = nowNs();
  while (!stopRequested()) {
    const Verdict verdict = iterate();
    if (verdict.stop) {
      requestStop(verdict.code);
      return;
    }
  }
}

Verdict Gizmod::iterate() {
  const uint64_t now = nowNs();
  if (Verdict v = checkProcesses(now); v.stop) return v;
  if (specMayHaveChanged(idleWait, now)) readSpec(opt.spec, spec, specCheck, specStamp);
  if (Verdict v = relayoutIfScaled(); v.stop) return v;
  if (!spec.open) return idle(now, 50 * kMs);
  const bool dashboard = vrOverlay->IsDashboardVisible();
  const uint64_t frameStart = nowNs();
  if (!dashboard) return idle(frameStart, 50 * kMs);

  vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
  vrSystem->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, predictedSeconds(vrSystem), poses,
                                            vr::k_unMaxTrackedDeviceCount);
  vr::TrackedDeviceIndex_t hand = vrSystem->GetTrackedDeviceIndexForControllerRole(handRole(spec));
  if (hand >= vr::k_unMaxTrackedDeviceCount || !poses[hand].bPoseIsValid ||
      !poses[vr::k_unTrackedDeviceIndex_Hmd].bPoseIsValid) {
    // No pose: a controller switched off, or a runtime that does not answer (each of its calls
    // then waits out its time limit). Either way nothing is drawn, and the status says so on
    // its schedule.
    return idle(nowNs(), 10 * kMs);
  }
  if (!drawing) {
    // A new run of drawn frames: the rate is measured over it alone, not over the pause before.
    rateStartNs = frameStart;
    rateCount = 0;
    drawing = true;
  }
  const FrameOutcome frame =
      drawFrame(frameStart, fromVR(poses[vr::k_unTrackedDeviceIndex_Hmd].mDeviceToAbsoluteTracking),
                fromVR(poses[hand].mDeviceToAbsoluteTracking));
  if (frame.verdict.stop) return frame.verdict;
  const Verdict counted = countFrame(frameStart, frame.handed);
  if (counted.stop) return counted;

  uint64_t end = nowNs();
  if (end - frameStart < periodNs) sleepUntil(frameStart + periodNs);
  ringIdx = (ringIdx + 1) % 3;
  return kGoOn;
}

FrameOutcome Gizmod::drawFrame(uint64_t frameStart, const Pose& head, const Pose& controller) {
  FrameView view;
  view.body = bodyPose(spec, controller);
  const Pose bodyInverse = inverse(view.body);

  const bool dumpDirOk = dumpDirUsable(kDumpDir, dumpDirSaid);
  if (dumpDirOk)
    pollDebug(kDebugPath, debugText, debugStamp);
  else {
    debugText.clear();
    debugStamp = {};
  }
  // Both thumbsticks, then the wheel: the first drawn frame after a pause sees a long time step
  // and every quantity jumps to its target.
  findRenderModels(vrSystem, hands);
  readStick(vrRenderModels, hands[0], STICK_L);
  readStick(vrRenderModels, hands[1], STICK_R);
  const float dt = wheel.lastFrameNs ? float(double(frameStart - wheel.lastFrameNs) * 1e-9) : 1.0f;
  updateWheel(wheel, hands[0], hands[1], dt);
  wheel.lastFrameNs = frameStart;

  for (int e = 0; e < 2; e++) {
    const Pose eyeToHead = fromVR(vrSystem->GetEyeToHeadTransform(e == 0 ? vr::Eye_Left : vr::Eye_Right));
    view.eyes[e] = eyeInBody(head, eyeToHead, bodyInverse);
  }
  DmaTarget& target = ring[ringIdx];
  glBindFramebuffer(GL_FRAMEBUFFER, msaa.fb);
  const DrawnRects drawn = drawTiles({&pod, podMaterial}, model, spec, layout, wheel, debugText, view);
  resolveDrawn(drawn, msaa.fb, target.fb, layout.texW, layout.texH);

  pollVideo(video, kVideoPath);
  copyVideo(video, target.fb, layout.videoX, layout.videoY);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFinish();

  if (dumpDirOk && takeDumpRequest(kDumpRequestPath, dumpRequest)) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fb);
    writeDump(kDumpImagePath, kDumpDescriptionPath, layout.texW, layout.texH, view.eyes, spec.model);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  }

  const FrameOutcome outcome = handOff(frameStart);
  if (!mouseScaleSet && overlay) {
    vr::HmdVector2_t scale = {{float(layout.texW / 2), float(layout.texH)}};
    vrOverlay->SetOverlayMouseScale(overlay, &scale);
    mouseScaleSet = true;
  }
  return outcome;
}

Verdict Gizmod::countFrame(uint64_t frameStart, bool handed) {
  // Only a frame the compositor was given counts.
  if (handed) {
    frames++;
    rateCount++;
  }
  uint64_t now = nowNs();
  cpuMs = 0.9f * cpuMs + 0.1f * float(double(now - frameStart) / 1e6);
  if (now - rateStartNs > kSec) {
    fps = float(double(rateCount) * 1e9 / double(now - rateStartNs));
    rateCount = 0;
    rateStartNs = now;
  }
  return now - lastStatusNs > kSec ? writeStatus(true, frames, fps, cpuMs) : kGoOn;
}

}  // namespace tzo::gizmod

// The main loop's bookkeeping steps around SteamVR: stop conditions, events, peers, dashboard,
// feed control, retired targets and the dump trigger.
#include "process/loop_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "daemon_signals.h"
#include "dma_import.h"
#include "dump/dump_room.h"
#include "dump/dump_surfaces.h"
#include "glass/casters.h"
#include "log.h"
#include "log_event.h"
#include "paths.h"
#include "peers.h"
#include "state/vitrd.h"
#include "status/status.h"
#include "steamvr_watch.h"
#include "steps/overlay_life.h"
#include "steps/slab_sync.h"
#include "steps/step_phases.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kSec = 1000000000ull;
// How long past --warmup a --once run waits for the feed's first integration.
constexpr double kFirstFrameGraceS = 10;

}  // namespace

bool parentGone(bool orphanOk, int parentPid) {
  if (orphanOk || !parentChanged(parentPid)) return false;
  logging::say("process", logging::Level::info, "parent %d exited; stopping", parentPid);
  return true;
}

void pollEvents(vr::IVRSystem* system) {
  // One drain can hand back several quit events. Each gets its own line and stop request, and a
  // count of zero leaves the loop running.
  for (int quits = drainRuntimeEvents(system); quits > 0; quits--) {
    logging::say("process", logging::Level::info, "SteamVR is quitting");
    requestStop(ExitCode::TryLater);
  }
}

int loseAllOverlays(vr::IVROverlay* overlays, OverlayLife& life, const RingRelease& ring,
                    std::vector<std::unique_ptr<Surface>>& surfaces, const std::string& reason,
                    uint64_t now) {
  int lost = 0;
  // A surface whose overlay handle is 0 has nothing to lose and stays out of the count.
  for (auto& s : surfaces)
    if (s->overlay != 0) {
      loseOverlay(overlays, life, ring, *s, reason, now);
      lost++;
    }
  return lost;
}

SteamVRCheck watchPeers(SteamVRWatch& w, uint64_t now) {
  SteamVRCheck c = checkSteamVR(w, now);
  if (c.serverGone)
    logging::say("process", logging::Level::warn, "SteamVR (vrserver %d) went away; exiting", w.serverPid);
  if (c.compositorGone)
    logging::say("process", logging::Level::warn,
                 "vrcompositor %d went away; exiting so a fresh vitrd can reconnect", w.compositorPid);
  if (c.gone()) requestStop(ExitCode::TryLater);
  return c;
}

void publishStatus(const StatusSources& src, StatusOutlet out, uint64_t& lastWriteNs) {
  if (!writeOut(src, out, lastWriteNs, false)) requestStop(ExitCode::TryLater);
}

void takeOverlayVerdict(OverlayLife& life) {
  // The exchange clears the verdict as it reads it, so one failure asks for one stop.
  if (std::exchange(life.failing, false)) requestStop(ExitCode::TryLater);
}

void releaseRetired(Gfx& gfx, std::vector<Retired>& retired, vr::IVRIPCResourceManagerClient* ipc,
                    uint64_t now) {
  releaseExpired(gfx, retired, now, unrefWith(ipc));
}

bool dashboardShows(DashMode dash, const Backdrop& backdrop, vr::IVROverlay* overlays) {
  // The two fixed modes answer first, then the backdrop; the runtime is asked only when none of
  // them has decided.
  if (dash == DashMode::On) return true;
  if (dash == DashMode::Off) return false;
  if (backdrop.dashboardShown) return true;
  return overlays->IsDashboardVisible();
}

void followDashboard(Dashboard& d, FeedMasks& masks, bool visible, uint64_t now) {
  if (visible != d.visible) {
    logging::say("process", logging::Level::info, "dashboard %s", visible ? "visible" : "hidden");
    logging::event("process", "dashboard", {{"visible", visible}});
    if (visible) {
      // Showing the dashboard cancels shots still pending from the last hide.
      d.shotDeadlines[0] = d.shotDeadlines[1] = 0;
    } else {
      // Hidden at time t, the shots fall due at t + 0.6 s and t + 2 s, where steerFeed picks them
      // up.
      d.shotDeadlines[0] = now + 600000000ull;
      d.shotDeadlines[1] = now + 2 * kSec;
    }
    d.visible = visible;
    d.changeNs = now;
    d.settled = false;
    masks.builtNs = 0;
  }
  // From 400 ms after the last change the masks are marked once more for building, and `settled`
  // keeps that from repeating. A change made in this same call gives a difference of 0, so the
  // wait starts afresh with each change.
  if (!d.settled && now - d.changeNs > 399999999ull) {
    d.settled = true;
    masks.builtNs = 0;
  }
}

bool dumpDue(const DumpWait& w, const FeedCapture& capture, uint64_t now, bool dumpPending) {
  // Every path through this block returns, so a signalled request is not looked at until the
  // start-up dump has been made.
  if (dumpPending && !w.dumped) {
    // A capture that never started delivers nothing: waiting for its first frame would never end.
    bool feedRuns = !w.noFeed && capture.started &&
                    capture.state.load(std::memory_order_acquire) != CaptureState::Failed;
    double sinceStart = double(now - w.startNs);
    // Warm-up counts from the first integrated frame: with a warmup of 3 and that frame 5 s after
    // the start, the dump is due at 8 s.
    if (feedRuns && w.firstFeedNs != 0) return double(now - w.firstFeedNs) >= double(w.warmup) * 1e9;
    // A camera that delivers only black frames or stalls, or masks that never complete, would make
    // the wait for the first integration endless: after a grace the dump goes ahead without it.
    if (feedRuns && sinceStart < (double(w.warmup) + kFirstFrameGraceS) * 1e9) return false;
    // A running feed gets here only after warmup plus 10 s, 13 s for a warmup of 3, so the return
    // below is then true as well.
    if (feedRuns)
      logging::say("process", logging::Level::warn,
                   "no feed frame integrated %.0f s after start; dumping without the camera",
                   sinceStart / 1e9);
    // Without a running feed the dump is due warmup plus 1 s after the start.
    return sinceStart >= (double(w.warmup) + 1) * 1e9;
  }
  // The request itself is taken in dumpOnce.
  return signalRequestPending(SignalRequest::Dump);
}

bool anyShown(const std::vector<std::unique_ptr<Surface>>& surfaces) {
  for (const auto& s : surfaces)
    if (s->spec.visible) return true;
  return false;
}

void steerFeed(FeedCapture& c, Dashboard& d, const Options& o, uint64_t now, bool shown, bool forced) {
  if (o.noFeed) return;
  // A feedHz of 20 gives 50,000,000 ns between frames.
  uint64_t interval = uint64_t(1e9 / o.feedHz);
  // A visible dashboard with no surface shown does not stream unless the drive is forced.
  bool stream = (d.visible && shown) || forced;
  c.minInterval.store(interval, std::memory_order_release);
  c.setWanted(stream);
  bool shots = !stream && o.idleHz > 0;
  // Single shots keep the idleHz pace: 0.5 gives one every 2 s. A lastShotNs of 0 means none was
  // asked for yet, so the first goes out at once.
  if (shots && (d.lastShotNs == 0 || double(now - d.lastShotNs) >= 1e9 / o.idleHz)) {
    c.requestShot();
    d.lastShotNs = now;
  }
  // A deadline that has passed is cleared even when no shot may be asked for, so it lapses instead
  // of firing later. These shots leave lastShotNs alone and do not shift the idle pace.
  for (uint64_t& deadline : d.shotDeadlines) {
    if (deadline == 0 || now < deadline) continue;
    deadline = 0;
    if (shots) c.requestShot();
  }
}

bool stepAnimations(Vitrd& v, uint64_t now) {
  bool moving = stepPhases(v, now);
  // Written after stepPhases, which therefore starts with the previous step's time still in the
  // record.
  v.lastPhaseStepNs = now;
  // A slab's shadow fades in without an animation of its own: frames go on until one has been
  // drawn with the shadow at full strength.
  for (const auto& s : v.surfaces)
    for (const SlabSlot& slot : s->slabSlots) moving |= shadowFadingIn(slot, v.frameClock.lastDrawNs);
  return moving;
}

void dropFadedSlabs(std::vector<std::unique_ptr<Surface>>& surfaces, uint64_t now) {
  for (auto& s : surfaces) dropExpiredSlots(*s, now);
}

namespace {

// stat follows links, so a link to a directory counts; a path that cannot be examined does not.
bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool dumpOnce(const Options& o, GpuTimer& renderTimer, Room& map, const SurfaceDumps& surfaces) {
  // The request is taken whichever paths are used, so a signal that came before a start-up dump is
  // answered by that dump.
  bool signalled = takeSignalRequest(SignalRequest::Dump);
  // A path from the options wins even for a signalled dump. The default serves a signal without
  // one, and an empty path means that part is not written.
  std::string dir = !o.dump.empty() ? o.dump : signalled ? "/tmp/tzo/vitrd-dump" : "";
  std::string roomPath = !o.dumpRoom.empty() ? o.dumpRoom
                         : signalled         ? "/tmp/tzo/vitrd-dump/room.png"
                                             : "";
  renderTimer.collect();
  logging::say("process", logging::Level::info, "dump frame: gpu %.2f ms%s", renderTimer.last,
               renderTimer.hasValue ? "" : " (no timer)");
  // One directory that cannot be made is reported once, by the room dump, when both share it.
  bool roomOk = roomPath.empty() || dumpRoom(map, roomPath);
  // The room dump can also fail with the directory in place; the surfaces are then still tried.
  bool sharedDirMissing = !roomOk && dirname(roomPath) == dir && !isDirectory(dir);
  // Surfaces skipped for a missing directory count as a failure, so the result is false.
  bool surfacesOk = dir.empty() || (!sharedDirMissing && dumpSurfaces(surfaces, dir));
  return roomOk && surfacesOk;
}

}  // namespace tzo::vitrd

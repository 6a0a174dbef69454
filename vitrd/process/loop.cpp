// The main loop, the daemon's only scheduler, as turns that two drivers run: Vitrd::loop until a
// stop, Vitrd::runOnce (--once) until its start-up dump. Each turn checks the stop conditions,
// follows SteamVR and the dashboard, steers the feed, decides whether anything changed enough to
// draw, draws and submits, publishes the status and dumps when one is due; between turns the loop
// keeps its books and sleeps briefly (in poll on the spec watch, so a spec change wakes it at once).
// While nothing changes a turn makes a few OpenVR calls and no GPU work.
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "daemon_signals.h"
#include "dump/dump_surfaces.h"
#include "process/loop_steps.h"
#include "state/vitrd.h"
#include "status/status.h"
#include "steps/apply.h"
#include "steps/overlay_life.h"
#include "steps/watch.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kSec = 1000000000ull;

void publishStatus(Vitrd& v) { publishStatus(statusSources(v), statusOutlet(v), v.frameClock.lastWriteNs); }

}  // namespace

LoopDrive loopDrive(const Options& o) {
  LoopDrive d;
  d.forced = o.force || o.once;
  d.everyFrame = o.bench;
  d.startDump = !o.dump.empty() || !o.dumpRoom.empty() || o.once;
  return d;
}

LoopClock startLoop(Vitrd& v, const LoopDrive& drive) {
  uint64_t now0 = monoNowNs();
  v.runtime.steamvr.lastCheckNs = v.frameClock.lastStatusLineNs = v.frameClock.lastWriteNs =
      v.frameClock.prevIterNs = now0;
  LoopClock clock;
  clock.windowStartNs = now0;
  clock.drive = drive;
  takeOverlayVerdict(v.overlays);  // from the demo spec's overlays at start-up
  return clock;
}

LoopTurn loopTurn(Vitrd& v, LoopClock& clock) {
  const LoopDrive& drive = clock.drive;
  LoopTurn turn;
  // Time, timeout, parent.
  uint64_t now = turn.now = monoNowNs();
  uint64_t prevIter = v.frameClock.prevIterNs;
  v.frameClock.prevIterNs = now;
  turn.stop = true;
  if (v.opt.timeout > 0 && double(now - v.frameClock.startNs) > double(v.opt.timeout) * 1e9) return turn;
  if (parentGone(v.opt.orphanOk, v.runtime.parentPid)) return turn;

  // SteamVR events, the SIGUSR2 test aid, SteamVR's processes and our overlays.
  pollEvents(v.runtime.vrSystem);
  if (stopRequested()) return turn;
  const RingRelease ring{v.gfx, v.unref()};
  if (takeSignalRequest(SignalRequest::LoseOverlays) &&
      loseAllOverlays(v.runtime.vrOverlay, v.overlays, ring, v.surfaces, "SIGUSR2 test", now) > 0)
    v.pending.mark(monoNowNs());
  takeOverlayVerdict(v.overlays);
  SteamVRCheck peers = watchPeers(v.runtime.steamvr, now);
  if (peers.ran && !peers.gone() &&
      loseVanishedOverlays(v.runtime.vrOverlay, v.overlays, ring, v.surfaces, now) > 0)
    v.pending.mark(monoNowNs());
  if (peers.ran) takeOverlayVerdict(v.overlays);
  if (stopRequested()) return turn;
  turn.stop = false;

  // Bench clock, head history, spec file, retired targets, fading slabs.
  if (v.opt.bench) sampleGpuClock(v.clockSamples, v.lastClockSampleNs, now);
  if (v.backdrop.head == HeadSource::Runtime)
    sampleHead(v.runtime.vrSystem, v.feed.poseHistory, v.room.map, now, prevIter);
  Spec next;
  if (!v.opt.demo && followSpecFile(v.specWatch, v.opt.spec, now, clock.lastSpecCheckNs, next)) applySpec(v, next);
  takeOverlayVerdict(v.overlays);
  releaseRetired(v.gfx, v.retired, v.runtime.vrIpc, now);
  dropFadedSlabs(v.surfaces, now);

  // Dashboard, the start-up dump trigger, the feed.
  followDashboard(v.dashboard, v.masks, dashboardShows(v.opt.dash, v.backdrop, v.runtime.vrOverlay), now);
  const DumpWait wait{v.opt.noFeed, v.opt.warmup, v.frameClock.startNs, v.room.firstFeedNs, v.dumped};
  bool dumpNow = dumpDue(wait, v.feed.capture, now, drive.startDump);
  bool shown = anyShown(v.surfaces);
  steerFeed(v.feed.capture, v.dashboard, v.opt, now, shown, drive.forced);

  // Head pose for drawing, the room timer, motion, animations.
  headForDrawing(v, now);
  v.room.timer.collect();
  bool moved = headMoved(v.lastDrawnPose, v.headPose);
  bool animating = stepAnimations(v, now);

  // Draw only when something changed and the frame-rate limit allows it.
  bool active = turn.active = v.dashboard.visible || drive.forced;
  bool due = now >= v.frameClock.nextFrameNs;
  bool draw = false;
  if (!v.surfaces.empty()) {
    if (dumpNow)
      draw = true;
    else if (active && (shown || drive.forced))
      draw = due && (v.room.changed || moved || animating || v.pending.redraw || drive.everyFrame);
    else
      draw = due && v.pending.redraw;
  }
  if (draw) {
    // The frame, then the frame-rate limit and the status after it.
    bool drewAny = drawFrame(v, now, active, dumpNow, drive.forced);
    takeOverlayVerdict(v.overlays);
    if (drewAny) clock.windowFrames++;
    v.frameClock.nextFrameNs = now + uint64_t(1e9 / v.opt.fps);
    if (v.pending.statusDirty || (drewAny && v.frameClock.framesTotal == 1)) {
      publishStatus(v);
      v.pending.statusDirty = false;
    }
  } else if (v.pending.statusDirty && now - v.pending.changeNs > kSec / 2) {
    publishStatus(v);
    v.pending.statusDirty = false;
  }

  // Dumps (also without surfaces, when one is due).
  if (dumpNow) {
    turn.dumped = true;
    turn.written = dumpOnce(v.opt, v.renderTimer, v.room.map, surfaceDumps(v));
    v.dumped = true;
  }
  return turn;
}

void endTurn(Vitrd& v, LoopClock& clock, const LoopTurn& turn) {
  // Frame rate, status file, status line, room map keeping.
  if (bookkeeping(v.frameClock, clock, statusSources(v), statusOutlet(v), turn.now))
    keepRoomEvery10s(v.room, v.backdrop, turn.now);

  // Sleep, woken early by a spec change.
  int sleepMs = turn.active ? 4 : 10;
  if (v.specWatch.watchFd >= 0) {
    pollfd p = {v.specWatch.watchFd, POLLIN, 0};
    poll(&p, 1, sleepMs);
  } else {
    usleep(sleepMs * 1000);
  }
}

void Vitrd::loop() {
  LoopClock clock = startLoop(*this, loopDrive(opt));
  while (!stopRequested()) {
    LoopTurn turn = loopTurn(*this, clock);
    if (turn.stop) break;
    endTurn(*this, clock, turn);
  }
}

void Vitrd::runOnce() {
  LoopClock clock = startLoop(*this, loopDrive(opt));
  while (!stopRequested()) {
    LoopTurn turn = loopTurn(*this, clock);
    if (turn.stop) break;
    if (turn.dumped) {
      // The dump is all that --once makes: one that could not be written fails the run.
      if (!turn.written) requestStop(ExitCode::SetupError);
      publishStatus(*this);
      break;
    }
    endTurn(*this, clock, turn);
  }
}

}  // namespace tzo::vitrd

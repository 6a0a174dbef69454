// Vitrd::loop: the daemon's only scheduler. Each iteration checks the stop conditions, follows
// SteamVR and the dashboard, steers the feed, decides whether anything changed enough to draw,
// draws and submits, publishes the status and sleeps briefly (in poll on the spec watch, so a spec
// change wakes it at once). While nothing changes it makes a few OpenVR calls and no GPU work.
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "process/loop_steps.h"
#include "daemon_signals.h"
#include "state/vitrd.h"
#include "status/status.h"
#include "steps/watch.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kSec = 1000000000ull;

bool quitRequested() { return stopRequested(); }

}  // namespace

void Vitrd::loop() {
  uint64_t now0 = monoNowNs();
  runtime.steamvr.lastCheckNs = lastStatusLineNs = lastWriteNs = prevIterNs = now0;
  LoopClock clock;
  clock.windowStartNs = now0;
  bool dumpPending = !opt.dump.empty() || !opt.dumpRoom.empty() || opt.once;

  takeOverlayVerdict(*this);  // from the demo spec's overlays at start-up
  while (!quitRequested()) {
    // Time, timeout, parent.
    uint64_t now = monoNowNs();
    uint64_t prevIter = prevIterNs;
    prevIterNs = now;
    if (opt.timeout > 0 && double(now - startNs) > double(opt.timeout) * 1e9) break;
    if (parentGone(*this)) break;

    // SteamVR events, the SIGUSR2 test aid, SteamVR's processes and our overlays.
    pollEvents(*this);
    if (quitRequested()) break;
    if (takeSignalRequest(SignalRequest::LoseOverlays)) loseAllOverlays(*this, "SIGUSR2 test");
    takeOverlayVerdict(*this);
    SteamVRCheck peers = watchPeers(*this, now);
    if (peers.ran && !peers.gone()) checkOverlaysPresent();
    if (peers.ran) takeOverlayVerdict(*this);
    if (quitRequested()) break;

    // Bench clock, head history, spec file, retired targets, fading slabs.
    sampleGpuClock(*this, now);
    if (backdrop.head == HeadSource::Runtime) sampleHead(*this, now, prevIter);
    if (!opt.demo) followSpecFile(*this, now, clock.lastSpecCheckNs);
    takeOverlayVerdict(*this);
    releaseRetired(*this, now);
    dropFadedSlabs(*this, now);

    // Dashboard, the start-up dump trigger, the feed.
    followDashboard(*this, now);
    bool dumpNow = dumpDue(*this, now, dumpPending);
    bool shown = anyShown(*this);
    steerFeed(*this, now, shown);

    // Head pose for drawing, the room timer, motion, animations.
    headForDrawing(*this, now);
    roomTimer.collect();
    bool moved = headMoved(lastDrawnPose, headPose);
    bool animating = stepAnimations(*this, now);

    // Draw only when something changed and the frame-rate limit allows it.
    bool active = dashboardVisible || opt.force || opt.once;
    bool due = now >= nextFrameNs;
    bool draw = false;
    if (!surfaces.empty()) {
      if (dumpNow)
        draw = true;
      else if (active && (shown || opt.force || opt.once))
        draw = due && (roomChanged || moved || animating || redraw || opt.bench);
      else
        draw = due && redraw;
    }
    if (draw) {
      // The frame, then the frame-rate limit and the status after it.
      bool drewAny = drawFrame(*this, now, active, dumpNow);
      takeOverlayVerdict(*this);
      if (drewAny) clock.windowFrames++;
      nextFrameNs = now + uint64_t(1e9 / opt.fps);
      if (statusDirty || (drewAny && framesTotal == 1)) {
        publishStatus(*this);
        statusDirty = false;
      }
    } else if (statusDirty && now - changeNs > kSec / 2) {
      publishStatus(*this);
      statusDirty = false;
    }

    // Dumps (also without surfaces, when one is due).
    if (dumpNow) {
      bool written = dumpOnce(*this);
      if (opt.once) {
        // The dump is all that --once makes: one that could not be written fails the run.
        if (!written) requestStop(ExitCode::SetupError);
        publishStatus(*this);
        break;
      }
    }

    // Frame rate, status file, status line, room map keeping.
    bookkeeping(*this, now, clock);

    // Sleep, woken early by a spec change.
    int sleepMs = active ? 4 : 10;
    if (specWatch.watchFd >= 0) {
      pollfd p = {specWatch.watchFd, POLLIN, 0};
      poll(&p, 1, sleepMs);
    } else {
      usleep(sleepMs * 1000);
    }
  }
}

}  // namespace tzo::vitrd

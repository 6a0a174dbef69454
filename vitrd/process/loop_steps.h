// The steps of the main loop, one function each, in loop order. loopTurn strings them together;
// each reads and writes the daemon record only.
#pragma once

#include <cstdint>
#include <string>

#include "pose.h"
#include "state/options.h"
#include "steamvr_watch.h"

namespace tzo::vitrd {

struct Vitrd;

// How the loop is driven, chosen from the options at start-up.
struct LoopDrive {
  bool forced = false;      // --force or --once: active, every surface drawn and placed, the feed live
  bool everyFrame = false;  // --bench: a frame whenever the rate limit allows
  bool startDump = false;   // --dump, --dump-room or --once: one dump, once warmed up
};
LoopDrive loopDrive(const Options& o);

// Loop-local timing: the last spec check and the one-second frame-rate window, and the drive.
struct LoopClock {
  uint64_t lastSpecCheckNs = 0;
  uint64_t windowStartNs = 0;
  uint64_t windowFrames = 0;
  LoopDrive drive;
};

// What one turn of the loop came to.
struct LoopTurn {
  uint64_t now = 0;      // its time
  bool stop = false;     // a stop condition ended it early: the loop ends
  bool active = false;   // the glass was active (the dashboard shown or the drive forced)
  bool dumped = false;   // the start-up or a signalled dump was made...
  bool written = false;  // ...and every file it was to write was written
};

// The loop's clocks at its start (the overlay verdict of start-up taken).
LoopClock startLoop(Vitrd& v, const LoopDrive& drive);
// One turn, up to and including a dump that is due.
LoopTurn loopTurn(Vitrd& v, LoopClock& clock);
// Between turns: the bookkeeping, then a short sleep that a spec change ends.
void endTurn(Vitrd& v, LoopClock& clock, const LoopTurn& turn);

// The status file; a lock found taken over ends the loop with 75.
void publishStatus(Vitrd& v);
// Ends the loop with 75 when the overlay lifecycle gave up since the last look (taking its verdict).
void takeOverlayVerdict(Vitrd& v);
// The recorded parent has gone (prints the line). Off with --orphan-ok or parent id 1.
bool parentGone(Vitrd& v);
// Drains SteamVR's events; the quit event is acknowledged and ends the loop with 75.
void pollEvents(Vitrd& v);
// Every surface with an overlay is lost with `reason`.
void loseAllOverlays(Vitrd& v, const std::string& reason);
// At most every 2 s, whether vrserver and vrcompositor still run; one line for each of them that
// went, and the loop ends with 75.
SteamVRCheck watchPeers(Vitrd& v, uint64_t now);
// With --bench: the GPU clock at most every 100 ms.
void sampleGpuClock(Vitrd& v, uint64_t now);
// The head pose history and the room map's centre.
void sampleHead(Vitrd& v, uint64_t now, uint64_t prevIterNs);
// Releases every retired target whose time has come, in order.
void releaseRetired(Vitrd& v, uint64_t now);
// Fading slab slots whose time has come leave the atlas.
void dropFadedSlabs(Vitrd& v, uint64_t now);
// The dashboard's visibility, its change line, shot deadlines and settling.
void followDashboard(Vitrd& v, uint64_t now);
// Whether the overridden or queried dashboard counts as visible now.
bool dashboardShows(Vitrd& v);
// Whether a dump is due this iteration.
bool dumpDue(Vitrd& v, uint64_t now, bool dumpPending);
// Whether any surface's spec marks it visible.
bool anyShown(const Vitrd& v);
// The capture's wanted flag, interval and single-frame shots; `forced` streams whatever is shown.
void steerFeed(Vitrd& v, uint64_t now, bool shown, bool forced);
// The head pose the frame is drawn for (fixed with a test backdrop), then masks and room.
void headForDrawing(Vitrd& v, uint64_t now);
// Whether the viewing direction turned by more than 0.0014 rad or the head moved more than 1 mm.
bool headMoved(const Pose& lastDrawn, const Pose& now);
// Steps every animation; whether anything still moves.
bool stepAnimations(Vitrd& v, uint64_t now);
// Draws and submits the surfaces due; whether any surface was drawn. `forced` draws and places
// every surface as a dump does.
bool drawFrame(Vitrd& v, uint64_t now, bool active, bool dumpNow, bool forced);
// Re-reads the eye offsets every 5 s, keeping only plausible ones.
void refreshEyeOffsets(Vitrd& v, uint64_t now);
// The dump itself: true when every file it was to write was written.
bool dumpOnce(Vitrd& v);
// The frame-rate window, the status file every 2 s, the status line every 5 s.
void bookkeeping(Vitrd& v, uint64_t now, LoopClock& clock);

}  // namespace tzo::vitrd

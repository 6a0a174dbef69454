// The steps of the main loop, one function each, in loop order. loopTurn strings them together;
// each takes the parts of the daemon record it uses (the whole record only where a step ties most
// of them together).
#pragma once

#include <openvr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dma_target.h"
#include "gfx.h"
#include "gpu/gpu_timer.h"
#include "overlay/overlay.h"
#include "pose.h"
#include "room/feed.h"
#include "room/pose_history.h"
#include "room/room.h"
#include "state/backdrop.h"
#include "state/dashboard.h"
#include "state/feed_masks.h"
#include "state/frame_clock.h"
#include "state/options.h"
#include "state/room_state.h"
#include "status/status.h"
#include "steamvr_watch.h"

namespace tzo::vitrd {

struct Vitrd;
struct Surface;
struct RingRelease;
struct SurfaceLink;
struct PlacementLink;
struct SurfaceDumps;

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

// The status file (writeOut); a lock found taken over ends the loop with 75.
void publishStatus(const StatusSources& src, StatusOutlet out, uint64_t& lastWriteNs);
// Ends the loop with 75 when the overlay lifecycle gave up since the last look (taking its verdict).
void takeOverlayVerdict(OverlayLife& life);
// The recorded parent has gone (prints the line). Off with --orphan-ok or parent id 1.
bool parentGone(bool orphanOk, int parentPid);
// Drains SteamVR's events; the quit event is acknowledged and ends the loop with 75.
void pollEvents(vr::IVRSystem* system);
// Every surface with an overlay is lost with `reason`; how many were (the caller marks the change).
int loseAllOverlays(vr::IVROverlay* overlays, OverlayLife& life, const RingRelease& ring,
                    std::vector<std::unique_ptr<Surface>>& surfaces, const std::string& reason, uint64_t now);
// At most every 2 s, whether vrserver and vrcompositor still run; one line for each of them that
// went, and the loop ends with 75.
SteamVRCheck watchPeers(SteamVRWatch& steamvr, uint64_t now);
// The GPU clock (--bench) at most every 100 ms, into `mhz`.
void sampleGpuClock(std::vector<float>& mhz, uint64_t& lastSampleNs, uint64_t now);
// The head pose history and the room map's centre.
void sampleHead(vr::IVRSystem* system, PoseHistory& history, Room& map, uint64_t now, uint64_t prevIterNs);
// Releases every retired target whose time has come, in order.
void releaseRetired(Gfx& gfx, std::vector<Retired>& retired, vr::IVRIPCResourceManagerClient* ipc,
                    uint64_t now);
// Fading slab slots whose time has come leave the atlas.
void dropFadedSlabs(std::vector<std::unique_ptr<Surface>>& surfaces, uint64_t now);
// The dashboard's visibility (`visible` now), its change line, shot deadlines and settling; a change
// or its settling has the feed masks built again.
void followDashboard(Dashboard& d, FeedMasks& masks, bool visible, uint64_t now);
// Whether the overridden or queried dashboard counts as visible now.
bool dashboardShows(DashMode dash, const Backdrop& backdrop, vr::IVROverlay* overlays);
// What decides when the start-up dump is due besides the feed's capture.
struct DumpWait {
  bool noFeed = false;       // --no-feed
  float warmup = 0;          // --warmup, seconds
  uint64_t startNs = 0;      // the record's construction
  uint64_t firstFeedNs = 0;  // the first integration, 0 while none
  bool dumped = false;       // the start-up dump was made
};
// Whether a dump is due this iteration: the start-up one (`dumpPending`) or a signalled one.
bool dumpDue(const DumpWait& w, const FeedCapture& capture, uint64_t now, bool dumpPending);
// Whether any surface's spec marks it visible.
bool anyShown(const std::vector<std::unique_ptr<Surface>>& surfaces);
// The capture's wanted flag, interval and single-frame shots; `forced` streams whatever is shown.
void steerFeed(FeedCapture& c, Dashboard& d, const Options& o, uint64_t now, bool shown, bool forced);
// The head pose a frame is drawn for into `head`: the test backdrop's fixed pose, else the runtime's
// predicted `predictMs` ahead; without one the last valid pose stays (`valid`), or before any a
// standing head at 1.6 m.
void drawnHead(const Backdrop& backdrop, vr::IVRSystem* system, float predictMs, Pose& head, bool& valid);
// drawnHead on the record, then the test room (fixed head) or the feed masks and room integration.
void headForDrawing(Vitrd& v, uint64_t now);
// Whether the viewing direction turned by more than 0.0014 rad or the head moved more than 1 mm.
bool headMoved(const Pose& lastDrawn, const Pose& now);
// Steps every animation; whether anything still moves.
bool stepAnimations(Vitrd& v, uint64_t now);
// The surfaces a frame draws: those shown, armed or to be redrawn (every one with `drawAll`) whose
// overlay and ring could be had through `link`, each placed (asking the runtime with
// `fetchGeometry`).
std::vector<Surface*> frameSurfaces(std::vector<std::unique_ptr<Surface>>& surfaces, const SurfaceLink& link,
                                    PlacementLink& placement, const Pose& head, uint64_t now, bool drawAll,
                                    bool fetchGeometry);
// Draws and submits the surfaces due; whether any surface was drawn. `forced` draws and places
// every surface as a dump does.
bool drawFrame(Vitrd& v, uint64_t now, bool active, bool dumpNow, bool forced);
// Re-reads the eye offsets every 5 s (`readNs` the last time), keeping only plausible ones.
void refreshEyeOffsets(vr::IVRSystem* system, v3 (&offsets)[2], uint64_t& readNs, uint64_t now);
// The dump itself, into the options' or (signalled) the default places: the room map and the
// surfaces. True when every file it was to write was written.
bool dumpOnce(const Options& o, GpuTimer& renderTimer, Room& map, const SurfaceDumps& surfaces);
// The frame-rate window, the status file every 2 s, the status line every 5 s; true when the line
// was printed.
bool bookkeeping(FrameClock& fc, LoopClock& clock, const StatusSources& src, StatusOutlet out, uint64_t now);
// The room map file kept when 10 s have passed since it last was.
void keepRoomEvery10s(RoomState& room, const Backdrop& backdrop, uint64_t now);

}  // namespace tzo::vitrd

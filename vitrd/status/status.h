// The status the daemon publishes: the status file (one line of JSON, rewritten whole and replaced
// atomically) for the process that writes the layer spec, and the five-second status line for
// people and logs. Both are made from StatusSources, the parts of the daemon record they show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "glass/tune.h"
#include "gpu/gpu_timer.h"
#include "pose.h"
#include "spec/spec.h"
#include "state/feed_masks.h"
#include "state/feed_state.h"
#include "state/frame_clock.h"
#include "state/locks.h"
#include "state/options.h"
#include "state/room_state.h"

namespace tzo::vitrd {

struct Vitrd;
struct Surface;

// What the status file and line show, read only: parts of the daemon record.
struct StatusSources {
  const std::vector<std::unique_ptr<Surface>>& surfaces;
  const Spec& spec;
  const FrameClock& frameClock;
  const RoomState& room;
  const FeedState& feed;
  const FeedMasks& masks;
  const GpuTimer& renderTimer;
  const Pose& headPose;
  bool headValid;
  bool dashboardVisible;
  uint64_t lastSubmitNs;
  bool tuneInited;
  const Tune& tune;
};
StatusSources statusSources(const Vitrd& v);

// What publishing the status uses besides what it shows: the options (--out, --no-feed), the locks
// the file's write re-checks, the capture the feed text asks, and the room map the line reads back.
struct StatusOutlet {
  const Options& opt;
  Locks& locks;
  FeedCapture& capture;
  Room& map;
};
StatusOutlet statusOutlet(Vitrd& v);

// Writes `doc` as the status file `out`. Sets lastWriteNs, also after a failure (which prints
// "cannot write <out>" and leaves the previous file in place). First checks that both locks are
// still this instance's: false from the call that finds one taken over by another process (the
// daemon must stop, with 75: the other one runs); nothing is written then or after.
bool writeOut(Locks& locks, const std::string& out, const std::string& doc, uint64_t& lastWriteNs);
// writeOut of the status `src` shows now, to the outlet's path; `exiting` marks the final write at
// shutdown.
bool writeOut(const StatusSources& src, StatusOutlet out, uint64_t& lastWriteNs, bool exiting);

// The status document as writeOut writes it, for the monotonic time `now` and the wall-clock
// seconds `wallS`, with `feed` as the feed text.
std::string statusDocument(const StatusSources& src, bool exiting, uint64_t now, double wallS,
                           const std::string& feed);

// "off" (with `noFeed`), "failed: <error>", "standby", or "live "/"shot " and the capture's
// transport. Streaming with no frame handed over for kFeedStallNs: "black" when the frames since
// were black, else "stalled".
std::string feedState(bool noFeed, FeedCapture& c, uint64_t now);

// Prints the status line for the `seconds` since the previous one, up to `now`.
void printStatusLine(const StatusSources& src, StatusOutlet out, double seconds, uint64_t now);

// Bytes of the status line's geometry list after which further surfaces are only counted.
inline constexpr size_t kStatusGeoBytes = 1024;

// The status line (with its line feed) from the daemon's state and the read-backs that printing it
// takes: the room map's known fraction (0..1, negative when the read failed) and luminance. Only
// surfaces with an overlay are counted and listed; the others show as "(N without overlay)".
std::string statusLine(const StatusSources& src, double seconds, uint64_t now, const std::string& feed,
                       float known, float lum);

// The camera's total attached time at `now`, the running attachment included.
uint64_t attachedTotalNs(const FeedCapture& c, uint64_t now);

}  // namespace tzo::vitrd

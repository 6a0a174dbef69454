#include "steps/update_room.h"

#include <algorithm>

#include "daemon_signals.h"
#include "pose.h"

namespace tzo::vitrd {

namespace {

// Frames are drawn from the filled map while the glass shows, while the feed streams without it
// (--force, --once) and for a dump that is pending: then the fill must be whole.
bool glassDrawn(const FeedState& feed, const IntegrationView& view) {
  return view.visible || feed.capture.wanted.load(std::memory_order_acquire) ||
         signalRequestPending(SignalRequest::Dump);
}

}  // namespace

bool frameSettled(const SettleInputs& in) {
  uint64_t settledAt = in.dashboardChangeNs + kSettleNs;
  if (in.now < settledAt || in.captureNs < settledAt) return false;
  return !in.glassVisible || in.noMask || (in.masksComplete && in.masksTimeNs >= settledAt);
}

float feedLuminanceEma(float previous, bool previousValid, float frameLuminance) {
  float value = std::max(frameLuminance, 0.06f);
  return previousValid ? previous + 0.1f * (value - previous) : value;
}

void integrateFeedFrame(RoomState& room, FeedState& feed, FrameClock& clock, const FeedMasks& masks,
                        const IntegrationView& view) {
  uint64_t startNs = monoNowNs();
  const FeedFrame& frame = feed.frame;
  // The upload reads width x height pixels: a frame without them is not one.
  if (frame.width < 1 || frame.height < 1 ||
      frame.pixels.size() < size_t(frame.width) * size_t(frame.height) * 4)
    return;
  feed.env = feedLuminanceEma(feed.env, feed.envValid, frame.luminance);
  feed.envValid = true;

  SettleInputs settle{view.now,       frame.captureNs, view.dashboardChangeNs, view.visible, view.noMask,
                      masks.complete, masks.timeNs};
  if (!frameSettled(settle)) {
    ++room.skipped;
    return;
  }
  uint64_t latencyNs = uint64_t(double(feed.calib.latencyMs) * 1e6);
  uint64_t exposureNs = frame.captureNs > latencyNs ? frame.captureNs - latencyNs : 0;
  Pose head;
  switch (poseAt(feed.poseHistory, exposureNs, head)) {
    case PoseAt::empty:
      return;
    case PoseAt::stale:
      ++room.skipped;
      return;
    case PoseAt::found:
      break;
  }

  room.map.ema = view.visible ? 0.45f : 0.6f;
  room.timer.start();
  room.map.setFeed(frame.pixels.data(), frame.width, frame.height,
                   feedLevelsRead(feedLod(feed.calib.su, frame.width, room.map.width)));
  // The feed eye: head rotation x eye rotation, head rotation x eye offset + head position.
  Pose feedEye = head * feed.eyeToHead;
  bool painted = room.map.integrate(feedEye, feed.calib, masks.quads);
  // What the glass is drawn from is always a whole fill; a hidden shot fills around its footprint,
  // the rest following at the next whole fill (at the latest when the glass is drawn again).
  if (painted) {
    if (glassDrawn(feed, view)) room.map.fill();
    else room.map.fillAround(room.map.footprint);
  }
  room.timer.stop();
  if (!painted) return;

  ++clock.roomUpdatesWindow;
  clock.roomCpuMs = float(double(monoNowNs() - startNs) / 1e6);
  if (room.firstFeedNs == 0) room.firstFeedNs = view.now;
  room.changed = true;
}

void updateRoom(RoomState& room, FeedState& feed, FrameClock& clock, const FeedMasks& masks,
                const IntegrationView& view) {
  // Partial fills left the far parts of the filled map behind: the glass is drawn from it whole.
  if (room.map.partialFills > 0 && glassDrawn(feed, view)) {
    room.map.fill();
    room.changed = true;
  }
  if (feed.capture.take(feed.frame)) integrateFeedFrame(room, feed, clock, masks, view);
}

}  // namespace tzo::vitrd

#include "steps/update_room.h"

#include <algorithm>

#include "state/vitrd.h"

namespace tzo::vitrd {

bool frameSettled(const SettleInputs& in) {
  uint64_t settledAt = in.dashboardChangeNs + kSettleNs;
  if (in.now < settledAt || in.captureNs < settledAt) return false;
  return !in.glassVisible || in.noMask || (in.masksComplete && in.masksTimeNs >= settledAt);
}

float feedLuminanceEma(float previous, bool previousValid, float frameLuminance) {
  float value = std::max(frameLuminance, 0.06f);
  return previousValid ? previous + 0.1f * (value - previous) : value;
}

void integrateFeedFrame(Vitrd& v, bool visible, uint64_t now) {
  uint64_t startNs = monoNowNs();
  const FeedFrame& frame = v.feedFrame;
  // The upload reads width x height pixels: a frame without them is not one.
  if (frame.width < 1 || frame.height < 1 ||
      frame.pixels.size() < size_t(frame.width) * size_t(frame.height) * 4)
    return;
  v.env = feedLuminanceEma(v.env, v.envValid, frame.luminance);
  v.envValid = true;

  SettleInputs settle{now,          frame.captureNs, v.dashboardChangeNs, visible,
                      v.opt.noMask, v.masksComplete, v.masksTimeNs};
  if (!frameSettled(settle)) {
    ++v.roomSkipped;
    return;
  }
  uint64_t latencyNs = uint64_t(double(v.calib.latencyMs) * 1e6);
  uint64_t exposureNs = frame.captureNs > latencyNs ? frame.captureNs - latencyNs : 0;
  Pose head;
  switch (poseAt(v.poseHistory, exposureNs, head)) {
    case PoseAt::empty:
      return;
    case PoseAt::stale:
      ++v.roomSkipped;
      return;
    case PoseAt::found:
      break;
  }

  v.room.ema = visible ? 0.45f : 0.6f;
  v.roomTimer.start();
  v.room.setFeed(frame.pixels.data(), frame.width, frame.height);
  // The feed eye: head rotation x eye rotation, head rotation x eye offset + head position.
  Pose feedEye = head * v.eyeToHead;
  bool painted = v.room.integrate(feedEye, v.calib, v.maskQuads);
  if (painted) v.room.fill();
  v.roomTimer.stop();
  if (!painted) return;

  ++v.frameClock.roomUpdatesWindow;
  v.frameClock.roomCpuMs = float(double(monoNowNs() - startNs) / 1e6);
  if (v.firstFeedNs == 0) v.firstFeedNs = now;
  v.roomChanged = true;
}

void updateRoom(Vitrd& v, bool visible, uint64_t now) {
  if (v.capture.take(v.feedFrame)) integrateFeedFrame(v, visible, now);
}

}  // namespace tzo::vitrd

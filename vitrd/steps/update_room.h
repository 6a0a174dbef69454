// updateRoom: each new feed frame, once the view has settled after a dashboard change, painted into
// the room map from where the feed eye was when the camera exposed it, then the map refilled. It
// also keeps the feed's luminance ("env" of the status line) and the integration's counters.
#pragma once

#include <cstdint>

#include "state/feed_masks.h"
#include "state/feed_state.h"
#include "state/frame_clock.h"
#include "state/room_state.h"

namespace tzo::vitrd {

// After a dashboard change the view settles for this long before frames are integrated again.
inline constexpr uint64_t kSettleNs = 400000000ull;

// Whether a frame captured at `captureNs` may be integrated at `now`: with T the last dashboard
// change + kSettleNs, now and the capture are at T or later, and the glass does not show, or
// masking is off, or the masks are complete and were computed at T or later.
struct SettleInputs {
  uint64_t now = 0;
  uint64_t captureNs = 0;
  uint64_t dashboardChangeNs = 0;
  bool glassVisible = false;
  bool noMask = false;
  bool masksComplete = false;
  uint64_t masksTimeNs = 0;
};
bool frameSettled(const SettleInputs& in);

// The feed luminance EMA: each value at least 0.06, the first taken as is, then 0.1 of each change.
float feedLuminanceEma(float previous, bool previousValid, float frameLuminance);

// What the integration reads of the loop: the glass shown, the time, the last dashboard change and
// whether masking is off.
struct IntegrationView {
  bool visible = false;
  uint64_t now = 0;
  uint64_t dashboardChangeNs = 0;
  bool noMask = false;
};

// Takes the feed's latest frame into feed.frame, if a new one is there, and integrates it
// (integrateFeedFrame).
void updateRoom(RoomState& room, FeedState& feed, FrameClock& clock, const FeedMasks& masks,
                const IntegrationView& view);

// The frame in feed.frame: the luminance EMA, the settle rule, the head pose at its exposure, the
// feed texture, the integration and the fill, and the counters. A frame that may not be painted
// (unsettled view, no pose near its exposure) is counted as skipped.
void integrateFeedFrame(RoomState& room, FeedState& feed, FrameClock& clock, const FeedMasks& masks,
                        const IntegrationView& view);

}  // namespace tzo::vitrd

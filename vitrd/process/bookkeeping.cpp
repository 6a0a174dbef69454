// The loop's bookkeeping: the frame-rate window, the status file every 2 s, the status line every
// 5 s and, after it, the room map kept at most every 10 s.
#include "process/loop_steps.h"
#include "state/vitrd.h"
#include "status/status.h"
#include "steps/room_keep.h"

namespace tzo::vitrd {

void bookkeeping(Vitrd& v, uint64_t now, LoopClock& clock) {
  uint64_t window = now - clock.windowStartNs;
  if (window > 999999999ull) {
    v.frameClock.fps = float(double(clock.windowFrames) * 1e9 / double(window));
    clock.windowStartNs = now;
    clock.windowFrames = 0;
  }
  if (now - v.frameClock.lastWriteNs > 1999999999ull) publishStatus(v);
  if (now - v.frameClock.lastStatusLineNs > 4999999999ull) {
    // One clock reading ends this line's window and starts the next, for every share in it: `now`
    // was taken when the iteration began, and the capture thread's times run on past it while an
    // iteration waits (a frame drawn, a runtime that does not answer).
    const uint64_t lineNs = monoNowNs();
    printStatusLine(v, double(lineNs - v.frameClock.lastStatusLineNs) / 1e9, lineNs);
    v.frameClock.framesWindow = 0;
    v.frameClock.roomUpdatesWindow = 0;
    v.frameClock.feedFramesAtLine = v.feed.capture.delivered.load(std::memory_order_acquire);
    // The running attachment is included, so that the next line counts only its own window.
    v.frameClock.attachedAtLine = attachedTotalNs(v.feed.capture, lineNs);
    v.frameClock.lastStatusLineNs = lineNs;
    if (now - v.room.lastKeepNs > 9999999999ull) {
      keepRoom(v.room, v.backdrop);
      v.room.lastKeepNs = now;
    }
  }
}

}  // namespace tzo::vitrd

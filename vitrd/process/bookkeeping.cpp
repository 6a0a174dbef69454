// The loop's bookkeeping: the frame-rate window, the status file every 2 s, the status line every
// 5 s and, after a line, the room map kept at most every 10 s.
#include "process/loop_steps.h"
#include "status/status.h"
#include "steps/room_keep.h"

namespace tzo::vitrd {

bool bookkeeping(FrameClock& fc, LoopClock& clock, const StatusSources& src, StatusOutlet out, uint64_t now) {
  uint64_t window = now - clock.windowStartNs;
  if (window > 999999999ull) {
    fc.fps = float(double(clock.windowFrames) * 1e9 / double(window));
    clock.windowStartNs = now;
    clock.windowFrames = 0;
  }
  if (now - fc.lastWriteNs > 1999999999ull) publishStatus(src, out, fc.lastWriteNs);
  if (now - fc.lastStatusLineNs <= 4999999999ull) return false;
  // One clock reading ends this line's window and starts the next, for every share in it: `now`
  // was taken when the iteration began, and the capture thread's times run on past it while an
  // iteration waits (a frame drawn, a runtime that does not answer).
  const uint64_t lineNs = monoNowNs();
  printStatusLine(src, out, double(lineNs - fc.lastStatusLineNs) / 1e9, lineNs);
  fc.framesWindow = 0;
  fc.roomUpdatesWindow = 0;
  fc.feedFramesAtLine = out.capture.delivered.load(std::memory_order_acquire);
  // The running attachment is included, so that the next line counts only its own window.
  fc.attachedAtLine = attachedTotalNs(out.capture, lineNs);
  fc.lastStatusLineNs = lineNs;
  return true;
}

void keepRoomEvery10s(RoomState& room, const Backdrop& backdrop, uint64_t now) {
  if (now - room.lastKeepNs <= 9999999999ull) return;
  keepRoom(room, backdrop);
  room.lastKeepNs = now;
}

}  // namespace tzo::vitrd

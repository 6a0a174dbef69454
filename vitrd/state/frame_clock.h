// The main loop's clocks and the statistics the status file and line publish. Monotonic
// nanoseconds; each window runs from the previous status line.
#pragma once

#include <cstdint>

namespace tzo::vitrd {

struct FrameClock {
  uint64_t startNs = 0;  // construction of the record
  uint64_t framesTotal = 0;
  uint64_t framesWindow = 0;
  uint64_t roomUpdatesWindow = 0;
  uint64_t lastStatusLineNs = 0;
  uint64_t lastWriteNs = 0;
  uint64_t feedFramesAtLine = 0;  // the capture's counters at the previous status line
  uint64_t attachedAtLine = 0;
  float fps = 0;
  float cpuMs = 0;           // the frame's CPU time, smoothed
  float roomCpuMs = 0;       // the last room update's CPU time
  uint64_t nextFrameNs = 0;  // the frame-rate limit's next allowed frame
  uint64_t prevIterNs = 0;
  uint64_t lastDrawNs = 0;
};

}  // namespace tzo::vitrd

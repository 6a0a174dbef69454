// A change the loop has yet to show: the next frame must draw it, the status file must say it.
#pragma once

#include <cstdint>

namespace tzo::vitrd {

struct PendingChange {
  bool redraw = false;       // cleared by the frame that draws
  bool statusDirty = false;  // cleared by the status write that follows
  uint64_t changeNs = 0;     // the last change marked

  void mark(uint64_t now) {
    redraw = true;
    statusDirty = true;
    changeNs = now;
  }
};

}  // namespace tzo::vitrd

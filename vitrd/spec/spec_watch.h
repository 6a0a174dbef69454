// The inotify watch on the spec file's directory.
#pragma once

#include <unistd.h>

#include <cstdint>

namespace tzo::vitrd {

struct SpecWatch {
  int watchFd = -1;           // the inotify descriptor; -1 when none
  int watchId = -1;           // the watch on the directory; -1 when none
  uint64_t watchRetryNs = 0;  // next attempt to watch

  // Closes the descriptor, which drops its watch; safe when there is none.
  void close() {
    if (watchFd >= 0) ::close(watchFd);
    watchFd = -1;
    watchId = -1;
  }
};

}  // namespace tzo::vitrd

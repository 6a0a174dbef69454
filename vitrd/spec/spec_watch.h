// Following the spec file: the inotify watch on its directory, and the file last read with the
// refusal last printed for it.
#pragma once

#include <unistd.h>

#include <cstdint>

#include "log.h"
#include "outside_file.h"

namespace tzo::vitrd {

struct SpecWatch {
  int watchFd = -1;           // the inotify descriptor; -1 when none
  int watchId = -1;           // the watch on the directory; -1 when none
  uint64_t watchRetryNs = 0;  // next attempt to watch
  FileIdentity seen;          // the file last read, applied or refused (none at first: inode 0)
  logging::Change refusalSaid;  // the last refusal printed, forgotten when a spec applies

  // Closes the descriptor, which drops its watch; safe when there is none.
  void close() {
    if (watchFd >= 0) ::close(watchFd);
    watchFd = -1;
    watchId = -1;
  }
};

}  // namespace tzo::vitrd

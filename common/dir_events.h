// The events a directory's inotify watch queued, read for one file of the directory: both daemons
// watch their spec's directory this way (a spec is replaced by a rename into it).
#pragma once

#include <string>

namespace tzo {

struct DirEvents {
  bool named = false;      // an event named the file, or events were lost (one of them may have)
  bool watchGone = false;  // the watch ended (the directory moved or was deleted): add it again
};

// Reads every event queued on the non-blocking inotify descriptor `fd`, whose directory watch is
// `watchId`. A watch that followed its moved directory is removed, so that the caller's new one
// watches the path again.
DirEvents drainDirEvents(int fd, int watchId, const std::string& fileName);

}  // namespace tzo

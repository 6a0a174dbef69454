// gizmod's wait between iterations that draw nothing. One ppoll on the spec's directory (inotify)
// and on the parent (a pidfd) replaces the sleep, the look at the spec file's time and the question
// about the parent that each idle iteration made: it asks the kernel once, and ends early when the
// spec file or the parent changes. The period of an iteration in which nothing happens stays the
// one asked for.
#pragma once

#include <cstdint>
#include <string>

namespace tzo::gizmod {

struct IdleWait {
  int inotifyFd = -1;
  int watchId = -1;   // the watch on the spec's directory; -1 while there is none
  int parentFd = -1;  // a pidfd of the parent, readable once it exited; -1 when not watched
  std::string specDir, specName;
  uint64_t watchRetryNs = 0;  // the next attempt to watch a directory that could not be watched
  bool specChanged = true;    // the first iteration reads the spec
  bool parentExited = false;
  bool waitedForSpec = false;    // the wait since the last look drained the spec's events
  bool waitedForParent = false;  // the wait since the last question watched the parent
};

// Watches the directory of `specPath` (none for an empty path) and, with `parentPid` above 1, the
// parent. What cannot be watched is looked at every iteration, as without the wait.
void openIdleWait(IdleWait& w, const std::string& specPath, int parentPid);
void closeIdleWait(IdleWait& w);
// Sleeps `ns` nanoseconds, less when the spec file or the parent changes (or a signal comes); the
// directory's other files do not end it.
void waitIdle(IdleWait& w, uint64_t ns);
// Whether the spec file must be read now: it changed, or it is not watched.
bool specMayHaveChanged(IdleWait& w, uint64_t nowNs);
// Whether the parent must be asked about: it exited, or it was not watched since the last question.
bool parentMayHaveChanged(IdleWait& w);

}  // namespace tzo::gizmod

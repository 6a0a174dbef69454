#include "idle_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "dir_events.h"
#include "paths.h"

namespace tzo::gizmod {

namespace {

constexpr uint64_t kSec = 1000000000ull;
constexpr uint64_t kWatchRetryNs = 2 * kSec;

// Every way the file's content or time can change, and the directory's own end, which drops the
// watch.
constexpr uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE |
                                IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

uint64_t monoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * kSec + uint64_t(ts.tv_nsec);
}

void watchDir(IdleWait& w) {
  w.watchRetryNs = monoNs() + kWatchRetryNs;
  if (w.inotifyFd < 0) return;
  w.watchId = inotify_add_watch(w.inotifyFd, w.specDir.c_str(), kWatchMask);
  // Whatever happened while unwatched is looked at once.
  if (w.watchId >= 0) w.specChanged = true;
}

// Reads the queued events; true when one may concern the spec file (a lost watch may have missed
// its replacement too).
bool drainEvents(IdleWait& w) {
  const DirEvents e = drainDirEvents(w.inotifyFd, w.watchId, w.specName);
  if (e.watchGone) w.watchId = -1;
  return e.named || e.watchGone;
}

}  // namespace

void openIdleWait(IdleWait& w, const std::string& specPath, int parentPid) {
  if (!specPath.empty()) {
    size_t slash = specPath.rfind('/');
    w.specName = slash == std::string::npos ? specPath : specPath.substr(slash + 1);
    w.specDir = dirname(specPath);
    w.inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    watchDir(w);
  }
  if (parentPid > 1) w.parentFd = int(syscall(SYS_pidfd_open, parentPid, 0));
}

void closeIdleWait(IdleWait& w) {
  if (w.inotifyFd >= 0) close(w.inotifyFd);
  if (w.parentFd >= 0) close(w.parentFd);
  w = IdleWait{};
}

void waitIdle(IdleWait& w, uint64_t ns) {
  const uint64_t deadline = monoNs() + ns;
  pollfd fds[2] = {{w.watchId >= 0 ? w.inotifyFd : -1, POLLIN, 0}, {w.parentFd, POLLIN, 0}};
  for (uint64_t now = monoNs(); now < deadline; now = monoNs()) {
    const uint64_t left = deadline - now;
    const timespec ts = {time_t(left / kSec), long(left % kSec)};
    if (ppoll(fds, 2, &ts, nullptr) <= 0) break;  // the time is up, or a signal (a stop) came
    if (fds[1].revents) {
      w.parentExited = true;
      break;
    }
    if (fds[0].revents && drainEvents(w)) {
      w.specChanged = true;
      break;
    }
    if (w.watchId < 0) fds[0].fd = -1;
  }
  w.waitedForSpec = w.waitedForParent = true;
}

bool specMayHaveChanged(IdleWait& w, uint64_t nowNs) {
  if (w.watchId < 0) {
    if (!w.specDir.empty() && nowNs >= w.watchRetryNs) watchDir(w);
    if (w.watchId < 0) return true;
  }
  // After a frame, the events queued meanwhile; after a wait, it has read them.
  if (!w.waitedForSpec && drainEvents(w)) w.specChanged = true;
  w.waitedForSpec = false;
  const bool changed = w.specChanged;
  w.specChanged = false;
  return changed;
}

bool parentMayHaveChanged(IdleWait& w) {
  const bool ask = w.parentFd < 0 || !w.waitedForParent || w.parentExited;
  w.waitedForParent = false;
  return ask;
}

}  // namespace tzo::gizmod

/*
 * Keeps the daemon's lock state in each HeldLock's fd: taking a lock fills it, a recheck passes it
 * to keepLock, and release closes it and resets it to -1.
 */
#include "single_instance.h"

#include <unistd.h>

#include <cstdio>

#include "log.h"
#include "utf8.h"

namespace tzo {

bool takeLock(HeldLock& lock, FileLock& attempt) {
  attempt = lockFile(lock.path);
  lock.fd = attempt.fd;
  return lock.fd >= 0;
}

bool locksStillHeld(std::span<HeldLock> locks, bool& lost) {
  if (lost) return false;
  for (HeldLock& l : locks) {
    if (keepLock(l.fd, l.path)) continue;
    tzo::logging::say("lock", tzo::logging::Level::warn,
                      "%s was replaced and another process holds it; stopping", logSafe(l.path).c_str());
    lost = true;
    return false;
  }
  return true;
}

void releaseLocks(std::span<HeldLock> locks) {
  // With fd back at -1, a second call closes nothing.
  for (auto it = locks.rbegin(); it != locks.rend(); ++it) {
    if (it->fd >= 0) close(it->fd);
    it->fd = -1;
  }
}

}  // namespace tzo

// Single instance: two exclusive file locks, one next to the status file and one named after the
// overlay key prefix, so two daemons share neither a status file nor a key prefix.
#pragma once

#include <array>
#include <string>

#include "lock_file.h"
#include "single_instance.h"

namespace tzo::vitrd {

// lockFile after making the lock's directory (and its parents), with its result apart: the
// descriptor, or -1 with nothing left open, `held` true when another process holds the lock (worth
// trying again later), otherwise `error` the system's reason (a read-only directory, a path under a
// regular file). The file is never removed.
int lockPath(const std::string& path, bool& held, std::string& error);

// The two single-instance locks: the status file's (lockOutFd's), then the key prefix's
// (lockKeyFd's), each with its path and a descriptor, -1 while not held.
struct Locks {
  std::array<HeldLock, 2> held;
  bool lockLost = false;  // another process took a lock path over: nothing is written any more
  // Closes both, the key prefix's first; safe when neither is held.
  void release() { releaseLocks(held); }
};

// The status file's lock: out + ".lock".
std::string outLockPath(const std::string& out);
// The key prefix's lock: "/dev/shm/tzo/" + the sanitised prefix + "lock".
std::string keyLockPath(const std::string& keyPrefix);

}  // namespace tzo::vitrd

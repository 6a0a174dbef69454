// A daemon's single-instance locks while it runs: taken at start, checked again before each status
// write (a lock file deleted or replaced no longer keeps a second instance out), released last at
// shut-down so that a successor never overlaps with this instance's runtime resources.
#pragma once

#include <span>
#include <string>

#include "lock_file.h"

namespace tzo {

struct HeldLock {
  std::string path;
  int fd = -1;  // open and locked; -1 when not taken
};

// lockFile(path) into `lock`: true when taken; otherwise `lock.fd` stays -1 and the attempt tells
// whether another process holds it.
bool takeLock(HeldLock& lock, FileLock& attempt);

// True while every taken lock still keeps a second instance out (keepLock: a replaced file is
// locked anew). Once another process holds one of them: prints "%s was replaced and another process
// holds it; stopping" with that path, sets `lost`, and stays false from then on without looking again.
// The caller stops with ExitCode::TryLater and writes its status file no more.
bool locksStillHeld(std::span<HeldLock> locks, bool& lost);

// Closes every taken lock, the last taken first.
void releaseLocks(std::span<HeldLock> locks);

}  // namespace tzo

// Single-instance locks: an exclusive, non-blocking flock on a file that is never removed.
#pragma once

#include <string>

namespace tzo {

struct FileLock {
  int fd = -1;        // open and locked; -1 on failure
  bool held = false;  // on failure: another process holds the lock (else the file could not be opened)
  std::string error;  // on failure: the reason, from the system
};

// Opens the file (creating it, mode 0644, close-on-exec, never through a link; anything but a
// regular file is refused) and takes the lock. A lock under the daemons' shared-memory directory
// is refused when that directory is not to be trusted (trusted_dir.h): the error says why. The directory is not
// created: each daemon makes the directories it owns, and a lock in a missing one fails with the
// system's reason. On failure nothing is left open.
FileLock lockFile(const std::string& path);

// A lock file deleted or replaced while its holder runs no longer keeps a second instance out, so
// the holder checks it again before each status write: while `path` names the locked file (same
// device and inode) nothing happens; otherwise the path is locked anew, `fd` becomes that lock and
// one line says so. False when another process holds the path now. A negative `fd` (no lock taken)
// passes.
bool keepLock(int& fd, const std::string& path);

}  // namespace tzo

// Single-instance locks: an exclusive, non-blocking flock on a file that is never removed.
#pragma once

#include <string>

struct FileLock {
  int fd = -1;        // open and locked; -1 on failure
  bool held = false;  // on failure: another process holds the lock (else the file could not be opened)
  std::string error;  // on failure: the reason, from the system
};

// Creates the file's directory, opens the file (creating it, mode 0644, close-on-exec) and takes the
// lock. On failure nothing is left open.
FileLock lockFile(const std::string& path);

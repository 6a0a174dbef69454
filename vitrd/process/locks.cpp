/*
 * Hands out lockFile's result in three parts and derives the two lock paths from the status file
 * and key prefix.
 */
#include "process/locks.h"

#include "paths.h"
#include "spec/spec.h"

int lockPath(const std::string& path, bool& held, std::string& error) {
  FileLock l = lockFile(path);
  held = l.held;
  error = l.error;
  return l.fd;
}

std::string outLockPath(const std::string& out) { return out + ".lock"; }

std::string keyLockPath(const std::string& keyPrefix) {
  return std::string(kShmDir) + "/" + sanitizeKey(keyPrefix) + "lock";
}

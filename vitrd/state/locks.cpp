#include "state/locks.h"

#include "paths.h"
#include "spec/spec.h"

namespace tzo::vitrd {

int lockPath(const std::string& path, bool& held, std::string& error) {
  // vitrd's locks lie in directories it makes: the status file's (as --out names it) and its own
  // shared-memory directory.
  mkdirs(dirname(path));
  HeldLock lock{path};
  FileLock attempt;
  takeLock(lock, attempt);
  held = attempt.held;
  error = attempt.error;
  return lock.fd;
}

std::string outLockPath(const std::string& out) { return out + ".lock"; }

std::string keyLockPath(const std::string& keyPrefix) {
  return std::string(kShmDir) + "/" + sanitizeKey(keyPrefix) + "lock";
}

}  // namespace tzo::vitrd

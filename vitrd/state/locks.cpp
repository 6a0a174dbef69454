#include "state/locks.h"

#include <unistd.h>

#include "paths.h"
#include "spec/spec.h"

namespace tzo::vitrd {

int lockPath(const std::string& path, bool& held, std::string& error) {
  // vitrd's locks lie in directories it makes: the status file's (as --out names it) and its own
  // shared-memory directory.
  mkdirs(dirname(path));
  FileLock l = lockFile(path);
  held = l.held;
  error = l.error;
  return l.fd;
}

std::string outLockPath(const std::string& out) { return out + ".lock"; }

std::string keyLockPath(const std::string& keyPrefix) {
  return std::string(kShmDir) + "/" + sanitizeKey(keyPrefix) + "lock";
}

void Locks::release() {
  if (lockKeyFd >= 0) close(lockKeyFd);
  lockKeyFd = -1;
  if (lockOutFd >= 0) close(lockOutFd);
  lockOutFd = -1;
}

}  // namespace tzo::vitrd

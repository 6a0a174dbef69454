#include "process/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "process/paths.h"
#include "spec/spec.h"

int lockPath(const std::string& path) {
  mkdirs(dirname(path));
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string outLockPath(const std::string& out) { return out + ".lock"; }

std::string keyLockPath(const std::string& keyPrefix) {
  return "/dev/shm/tzo/" + sanitizeKey(keyPrefix) + "lock";
}

#include "process/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "process/paths.h"
#include "spec/spec.h"

int lockPath(const std::string& path, bool& held, std::string& error) {
  held = false;
  mkdirs(dirname(path));
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    held = errno == EWOULDBLOCK;
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool keepLock(int& fd, const std::string& path) {
  if (fd < 0) return true;
  struct stat mine, named;
  if (fstat(fd, &mine) == 0 && stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
      mine.st_ino == named.st_ino)
    return true;
  bool held = false;
  std::string error;
  int again = lockPath(path, held, error);
  if (again < 0) {
    if (held) return false;
    // Not lockable for another reason (a directory gone read-only): nobody else can hold it either.
    return true;
  }
  close(fd);
  fd = again;
  std::printf("lock file %s was replaced; locked it again\n", path.c_str());
  return true;
}

std::string outLockPath(const std::string& out) { return out + ".lock"; }

std::string keyLockPath(const std::string& keyPrefix) {
  return "/dev/shm/tzo/" + sanitizeKey(keyPrefix) + "lock";
}

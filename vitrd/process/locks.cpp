#include "process/locks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "spec/spec.h"

int lockPath(const std::string& path, bool& held, std::string& error) {
  FileLock l = lockFile(path);
  held = l.held;
  error = l.error;
  return l.fd;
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

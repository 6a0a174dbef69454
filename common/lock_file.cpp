#include "lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log.h"
#include "utf8.h"

FileLock lockFile(const std::string& path) {
  FileLock l;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    l.error = std::strerror(errno);
    return l;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    l.held = err == EWOULDBLOCK;
    l.error = std::strerror(err);
    return l;
  }
  l.fd = fd;
  return l;
}

bool keepLock(int& fd, const std::string& path) {
  if (fd < 0) return true;
  struct stat mine, named;
  if (fstat(fd, &mine) == 0 && stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
      mine.st_ino == named.st_ino)
    return true;
  FileLock again = lockFile(path);
  if (again.fd < 0) {
    if (again.held) return false;
    // Not lockable for another reason (a directory gone read-only): nobody else can hold it either.
    return true;
  }
  close(fd);
  fd = again.fd;
  tzo::logging::say("lock", tzo::logging::Level::warn, "lock file %s was replaced; locked it again",
                    logSafe(path).c_str());
  return true;
}

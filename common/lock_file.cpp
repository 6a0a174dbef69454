#include "lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log.h"
#include "log_event.h"
#include "outside_file.h"
#include "trusted_dir.h"
#include "utf8.h"

namespace tzo {

FileLock lockFile(const std::string& path) {
  FileLock l;
  // A daemons' directory another user controls lets that user take the lock, and replace what
  // the lock protects: refused before anything in it is opened.
  if (std::string why = distrustedShmPath(path); !why.empty()) {
    l.error = why + "; refusing it";
    return l;
  }
  // A link under the lock's name is never followed (it would create or lock its target); a FIFO
  // or device there is neither waited on nor kept.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    l.error = std::string("is ") + fileTypeName(st.st_mode) + ", not a regular file";
    return l;
  }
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
  tzo::logging::event("lock", "relocked", {{"path", path}});
  return true;
}

}  // namespace tzo

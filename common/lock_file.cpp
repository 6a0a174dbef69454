#include "lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "paths.h"

FileLock lockFile(const std::string& path) {
  FileLock l;
  mkdirs(dirname(path));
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

// The headset's camera: the capture's system calls go straight to the C library.
#include "feed_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace tzo {

int feedOpen(const char* path, int flags) { return open(path, flags); }

int feedIoctl(int fd, unsigned long request, void* arg) {
  // A signal that interrupts the request is not a failure, so the same call is made again; errno
  // counts only when r is negative.
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

void* feedMmap(size_t length, int prot, int flags, int fd, off_t offset) {
  return mmap(nullptr, length, prot, flags, fd, offset);
}

int feedMunmap(void* addr, size_t length) { return munmap(addr, length); }

ssize_t feedRead(int fd, void* buf, size_t count) { return read(fd, buf, count); }

// Not repeated on EINTR, unlike feedIoctl: the caller gets -1, so a signal can end a long wait.
int feedPoll(pollfd* fds, nfds_t count, int timeoutMs) { return poll(fds, count, timeoutMs); }

int feedClose(int fd) { return close(fd); }

}  // namespace tzo

// The system calls through which the passthrough capture reaches its V4L2 device, and nothing
// else. The device build forwards them to the C library (common/device/feed_device.cpp); the sim
// build serves them from the camera stand-in (sim/camera/), a V4L2 emulation fed by vrsim. Both take
// and give the real <linux/videodev2.h> request numbers and records, and report failures as the
// system does: -1 (or MAP_FAILED) with errno set.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace tzo {

int feedOpen(const char* path, int flags);
int feedIoctl(int fd, unsigned long request, void* arg);
void* feedMmap(size_t length, int prot, int flags, int fd, off_t offset);
int feedMunmap(void* addr, size_t length);
ssize_t feedRead(int fd, void* buf, size_t count);
int feedPoll(pollfd* fds, nfds_t count, int timeoutMs);
int feedClose(int fd);

}  // namespace tzo

// The sim build's feed device: the capture's system calls served by emulated V4L2 devices
// (emulated_device.h). Here are the open devices, the buffer mappings callers hold, the rings tests
// attach to paths, the call log, and the one lock every call takes. Every open device stands on a
// real descriptor (vrsim's connection, or an eventfd for a ring of this process), so a descriptor
// the caller leaks shows as one; its buffers are one memfd, mapped for real.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "camera_ring.h"
#include "emulated_device.h"
#include "feed_device.h"
#include "sim_camera.h"
#include "vrsim_link.h"

namespace simcam {
namespace {

// Waits are cut into slices of this many milliseconds, so the waiting loops regularly take the
// lock again and notice a device that another thread has closed.
constexpr int kWaitSliceMs = 10;

// One mapping handed out by feedMmap, kept under its address. Setting fd to -1 at close stops a
// later device with the same descriptor number from being charged with its munmap.
struct Mapping {
  int fd = -1;  // the device's, -1 once it is closed
  uint32_t index = 0;
  size_t length = 0;
};

struct LocalRing {
  int fd = -1;
  const CameraRing* ring = nullptr;
};

// All state shared by the calls, guarded by mutex. Devices are found by descriptor; rings, quirks
// and logs belong to a path, so quirks and logs outlast any one open.
struct Emulation {
  std::mutex mutex;
  std::map<int, Device> devices;
  std::map<std::string, LocalRing> local;
  std::map<std::string, CameraQuirks> quirks;
  std::map<std::string, std::vector<std::string>> calls;
  std::map<const void*, Mapping> mappings;
};

Emulation& emu() {
  static Emulation* e = new Emulation;  // never destroyed: the capture thread may outlive statics
  return *e;
}

const char* errnoName(int e) {
  const char* n = strerrorname_np(e);
  return n ? n : "E?";
}

// The caller must hold the lock. A full log silently drops further calls until clearCameraCalls
// empties it.
void record(const std::string& path, const std::string& call, int error = 0) {
  std::vector<std::string>& log = emu().calls[path];
  if (log.size() >= 100000) return;
  log.push_back(error ? call + " -> " + errnoName(error) : call);
}

int fail(int error) {
  errno = error;
  return -1;
}

// The quirks set for the device's path, for the call that begins.
void refreshQuirks(Device& d) { d.quirks = emu().quirks[d.path]; }

// The monotonic clock keeps poll's deadline unaffected by changes to the wall clock.
uint64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// A blocking call's wait for the next frame, without the lock; false when the device was closed
// meanwhile (`it` is its record again otherwise).
bool awaitFrame(std::unique_lock<std::mutex>& lock, int fd, std::map<int, Device>::iterator& it) {
  // Both values are copied while the lock is held, because feedClose may erase the record behind
  // `it` once it is released.
  const CameraRing* ring = it->second.ring;
  uint64_t seen = it->second.lastFrame;
  lock.unlock();
  waitForFrame(*ring, seen, kWaitSliceMs);
  lock.lock();
  it = emu().devices.find(fd);
  return it != emu().devices.end();
}

}  // namespace

bool attachLocalCamera(const std::string& path, int ringFd) {
  const CameraRing* ring = mapCameraRing(ringFd);
  if (!ring) return false;
  int fd = fcntl(ringFd, F_DUPFD_CLOEXEC, 0);
  std::lock_guard<std::mutex> lock(emu().mutex);
  LocalRing& l = emu().local[path];
  if (l.ring) unmapCameraRing(l.ring);
  if (l.fd >= 0) close(l.fd);
  l = {fd, ring};
  return true;
}

void detachLocalCamera(const std::string& path) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  auto it = emu().local.find(path);
  if (it == emu().local.end()) return;
  // Devices still open on it keep reading it: the mapping stays until the process ends.
  bool used = false;
  for (const auto& [fd, d] : emu().devices) used = used || (d.local && d.ring == it->second.ring);
  if (!used) unmapCameraRing(it->second.ring);
  if (it->second.fd >= 0) close(it->second.fd);
  emu().local.erase(it);
}

// feedIoctl and feedRead copy the quirks once, before their wait loop; feedPoll copies them again
// on each pass.
void setCameraQuirks(const std::string& path, const CameraQuirks& quirks) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  emu().quirks[path] = quirks;
}

std::vector<std::string> cameraCalls(const std::string& path) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  return emu().calls[path];
}

void clearCameraCalls(const std::string& path) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  emu().calls[path].clear();
}

int openCameraDevices() {
  std::lock_guard<std::mutex> lock(emu().mutex);
  return static_cast<int>(emu().devices.size());
}

// Mappings whose device is already closed still count, since feedClose only marks them and
// feedMunmap removes them.
int mappedCameraBuffers() {
  std::lock_guard<std::mutex> lock(emu().mutex);
  return static_cast<int>(emu().mappings.size());
}

}  // namespace simcam

using namespace simcam;

// A path with an attached ring is served from it under the lock; any other path goes to vrsim.
// Either way the device is entered in the table only after takeFormat succeeds, under a real
// descriptor that serves as its key.
int tzo::feedOpen(const char* path, int flags) {
  if (!path) return fail(EFAULT);
  int access = flags & O_ACCMODE;
  if (access != O_RDONLY && access != O_RDWR) return fail(EINVAL);
  Device d;
  d.path = path;
  d.nonblocking = (flags & O_NONBLOCK) != 0;
  {
    // This scope releases the lock before the connection to vrsim is made, so calls on other
    // devices need not wait for it.
    std::lock_guard<std::mutex> lock(emu().mutex);
    auto it = emu().local.find(path);
    if (it != emu().local.end()) {
      d.local = true;
      d.ring = it->second.ring;
      if (!takeFormat(d)) {
        record(path, "open", ENOENT);
        return fail(ENOENT);
      }
      d.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (d.fd < 0) return -1;
      record(path, "open");
      int fd = d.fd;
      emu().devices[fd] = d;
      return fd;
    }
  }
  int ringFd = -1;
  d.fd = openVrsimCamera(path, ringFd);
  // Saved at once, because later calls may overwrite errno before the failure is logged and
  // returned.
  int error = errno;
  if (d.fd >= 0) {
    d.ring = mapCameraRing(ringFd);
    // The mapping stays valid without its descriptor.
    close(ringFd);
    if (!d.ring || !takeFormat(d)) {
      if (d.ring) unmapCameraRing(d.ring);
      close(d.fd);
      d.fd = -1;
      // ENOENT means the ring was mapped but gave no format, EIO that it could not be mapped.
      error = d.ring ? ENOENT : EIO;
    }
  }
  std::lock_guard<std::mutex> lock(emu().mutex);
  if (d.fd < 0) {
    record(path, "open", error);
    return fail(error);
  }
  record(path, "open");
  int fd = d.fd;
  emu().devices[fd] = d;
  return fd;
}

int tzo::feedIoctl(int fd, unsigned long request, void* arg) {
  std::unique_lock<std::mutex> lock(emu().mutex);
  auto it = emu().devices.find(fd);
  if (it == emu().devices.end()) return fail(EBADF);
  refreshQuirks(it->second);
  if (!arg) {
    record(it->second.path, requestName(request, nullptr), EFAULT);
    return fail(EFAULT);
  }
  // Named before the call runs, because the driver writes its answer into the same struct: REQBUFS
  // is logged with the count asked for, not the count granted.
  std::string name = requestName(request, arg);
  // Retries of a blocking DQBUF are not logged, only the final result. The reference d is taken
  // afresh on each pass because awaitFrame replaces `it`.
  for (;;) {
    Device& d = it->second;
    int error = control(d, request, arg);
    // A blocking DQBUF waits for a frame.
    if (error == EAGAIN && request == VIDIOC_DQBUF && !d.nonblocking) {
      if (!awaitFrame(lock, fd, it)) return fail(EBADF);
      continue;
    }
    record(d.path, name, error);
    return error ? fail(error) : 0;
  }
}

void* tzo::feedMmap(size_t length, int prot, int flags, int fd, off_t offset) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  auto it = emu().devices.find(fd);
  if (it == emu().devices.end()) {
    errno = EBADF;
    return MAP_FAILED;
  }
  Device& d = it->second;
  refreshQuirks(d);
  int error = 0;
  uint32_t index = 0;
  // The order of these tests matters: spacing must be known to be nonzero and offset not negative
  // before the remainder and the division.
  if (refused(d, StepMmap)) {
    error = ENODEV;
  } else if ((flags & MAP_SHARED) == 0 || length == 0 || d.spacing == 0 || offset < 0 ||
             static_cast<size_t>(offset) % d.spacing != 0 ||
             static_cast<size_t>(offset) / d.spacing >= d.bufs.size() || length > d.spacing) {
    error = EINVAL;
  } else {
    // With a spacing of 614400, offset 1228800 is buffer 2. A refused request leaves index at 0
    // and is logged as "mmap 0" with its error.
    index = static_cast<uint32_t>(static_cast<size_t>(offset) / d.spacing);
  }
  void* m = MAP_FAILED;
  if (!error) {
    m = mmap(nullptr, length, prot, flags, d.memFd, offset);
    if (m == MAP_FAILED) error = errno;
  }
  record(d.path, "mmap " + std::to_string(index), error);
  if (error) {
    // Set after record, whose allocations may change errno.
    errno = error;
    return MAP_FAILED;
  }
  // feedMunmap takes this count back down, finding the buffer through the entry stored under the
  // address.
  d.bufs[index].mapped++;
  emu().mappings[m] = {fd, index, length};
  return m;
}

int tzo::feedMunmap(void* addr, size_t length) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  auto it = emu().mappings.find(addr);
  if (it != emu().mappings.end()) {
    auto dev = emu().devices.find(it->second.fd);
    if (dev != emu().devices.end()) {
      Device& d = dev->second;
      // The device may hold fewer buffers now than when this one was mapped, so the index is
      // checked first.
      if (it->second.index < d.bufs.size()) d.bufs[it->second.index].mapped--;
      record(d.path, "munmap " + std::to_string(it->second.index));
    }
    emu().mappings.erase(it);
  }
  return munmap(addr, length);
}

// Blocks in the same way as feedIoctl's DQBUF: on EAGAIN it waits for a frame and tries again,
// unless the device was opened non-blocking. A null buffer is accepted only with a count of 0.
ssize_t tzo::feedRead(int fd, void* buf, size_t count) {
  std::unique_lock<std::mutex> lock(emu().mutex);
  auto it = emu().devices.find(fd);
  if (it == emu().devices.end()) return fail(EBADF);
  refreshQuirks(it->second);
  if (!buf && count) return fail(EFAULT);
  for (;;) {
    Device& d = it->second;
    ssize_t n = 0;
    int error = readOnce(d, buf, count, n);
    if (error == EAGAIN && !d.nonblocking) {
      if (!awaitFrame(lock, fd, it)) return fail(EBADF);
      continue;
    }
    record(d.path, "read", error);
    return error ? fail(error) : n;
  }
}

// Each pass examines all entries under the lock, then sleeps one slice without it. A negative
// timeout repeats until something is ready; a timeout of 0 makes exactly one pass.
int tzo::feedPoll(pollfd* fds, nfds_t count, int timeoutMs) {
  if (!fds && count) return fail(EFAULT);
  uint64_t deadline = nowNs() + uint64_t(timeoutMs > 0 ? timeoutMs : 0) * 1000000ull;
  std::unique_lock<std::mutex> lock(emu().mutex);
  for (;;) {
    int ready = 0;
    const CameraRing* waitOn = nullptr;
    uint64_t seen = 0;
    for (nfds_t i = 0; i < count; i++) {
      fds[i].revents = 0;
      auto it = emu().devices.find(fds[i].fd);
      if (it == emu().devices.end()) {
        // As in poll(2), a negative descriptor is skipped and leaves revents at 0.
        if (fds[i].fd >= 0) fds[i].revents = POLLNVAL;
      } else {
        Device& d = it->second;
        refreshQuirks(d);
        if (d.quirks.pollErrno) return fail(d.quirks.pollErrno);
        fds[i].revents = readiness(d, fds[i].events);
        // Only the first open device's ring is waited on. A frame on another device is seen on the
        // pass after the slice.
        if (!waitOn) {
          waitOn = d.ring;
          seen = d.ring->latest.load(std::memory_order_acquire);
        }
      }
      ready += fds[i].revents != 0;
    }
    uint64_t now = nowNs();
    if (ready || (timeoutMs >= 0 && now >= deadline)) return ready;
    // The + 1 rounds up, so the last fraction of a millisecond does not become a busy loop: 3.4 ms
    // left waits 4, 25 ms left waits 10.
    int slice = timeoutMs < 0
                    ? kWaitSliceMs
                    : static_cast<int>(std::min<uint64_t>((deadline - now) / 1000000 + 1, kWaitSliceMs));
    lock.unlock();
    if (waitOn) {
      waitForFrame(*waitOn, seen, slice);
    } else {
      timespec ts{0, slice * 1000000L};
      nanosleep(&ts, nullptr);
    }
    lock.lock();
  }
}

// Descriptors that are not devices go straight to close(). For a device, its mappings are detached
// first, then its buffers, its ring and its record go, and the descriptor last.
int tzo::feedClose(int fd) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  auto it = emu().devices.find(fd);
  if (it == emu().devices.end()) return close(fd);
  Device& d = it->second;
  record(d.path, "close");
  for (auto& [addr, m] : emu().mappings)
    if (m.fd == fd) m.fd = -1;
  // Mappings the caller still holds keep their pages; the buffers' memfd goes now.
  freeBuffers(d);
  // An attached ring belongs to the table of local rings, and other devices may be reading it, so
  // only a ring from vrsim is unmapped here.
  if (!d.local) unmapCameraRing(d.ring);
  emu().devices.erase(it);
  return close(fd);
}

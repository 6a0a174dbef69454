// The sim build's feed device: a V4L2 emulation behind the capture's system calls, as strict as a
// careful driver. Every open device stands on a real descriptor (vrsim's connection, or an eventfd
// for a ring of this process), so a descriptor the caller leaks shows as one; its buffers are one
// memfd, mapped for real. Frames are copied from the camera ring into queued buffers when the
// caller looks for them (DQBUF, poll), in their order of publication; a frame that finds no queued
// buffer is lost, as on a camera, and the sequence numbers show the gap.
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
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "camera_ring.h"
#include "feed_device.h"
#include "sim_camera.h"
#include "vrsim_link.h"

namespace simcam {
namespace {

constexpr uint32_t kMinBuffers = 2;
constexpr uint32_t kMaxBuffers = 8;
// Buffers a hostile grant really gets (the rest of its count fails QUERYBUF).
constexpr uint32_t kMaxAllocated = 64;
constexpr int kWaitSliceMs = 10;

enum class BufState { User, Queued, Done };

struct Buf {
  BufState state = BufState::User;
  uint32_t bytesused = 0;
  uint32_t sequence = 0;
  uint64_t exposureNs = 0;
  int mapped = 0;
};

struct Device {
  int fd = -1;
  bool local = false;  // the ring belongs to this process (attachLocalCamera)
  std::string path;
  const CameraRing* ring = nullptr;
  bool nonblocking = false;

  // The format as of the open: what G_FMT reports, and how frames are laid out.
  uint32_t fourcc = 0, width = 0, height = 0, reportedStride = 0, stride = 0;
  uint64_t sizeimage = 0;

  int memFd = -1;
  uint8_t* mem = nullptr;
  size_t memBytes = 0;
  size_t spacing = 0;    // bytes from one buffer to the next, page-aligned
  uint32_t granted = 0;  // REQBUFS's answer (may exceed bufs.size() under a hostile grant)
  std::vector<Buf> bufs;
  std::deque<uint32_t> queued, done;
  bool streaming = false;
  bool reading = false;
  uint64_t lastFrame = 0;   // the newest ring frame looked at
  uint64_t startFrame = 0;  // the ring's newest frame at STREAMON
  uint64_t delivered = 0;
  std::vector<uint8_t> scratch;
  // The camera now films another geometry: this opening is over, as after an unplug.
  bool reconfigured = false;
};

struct Mapping {
  int fd = -1;  // the device's, -1 once it is closed
  uint32_t index = 0;
  size_t length = 0;
};

struct LocalRing {
  int fd = -1;
  const CameraRing* ring = nullptr;
};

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

void record(const std::string& path, const std::string& call, int error = 0) {
  std::vector<std::string>& log = emu().calls[path];
  if (log.size() >= 100000) return;
  log.push_back(error ? call + " -> " + errnoName(error) : call);
}

int fail(int error) {
  errno = error;
  return -1;
}

const CameraQuirks& quirksOf(const Device& d) { return emu().quirks[d.path]; }

bool hungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

// Unplugged, or vrsim (which holds the camera) is gone.
bool gone(const Device& d) {
  return d.reconfigured || d.ring->device.present.load(std::memory_order_acquire) == 0 ||
         (!d.local && hungUp(d.fd));
}

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

void freeBuffers(Device& d) {
  if (d.mem) munmap(d.mem, d.memBytes);
  if (d.memFd >= 0) close(d.memFd);
  d.mem = nullptr;
  d.memFd = -1;
  d.memBytes = 0;
  d.granted = 0;
  d.bufs.clear();
  d.queued.clear();
  d.done.clear();
}

bool anyMapped(const Device& d) {
  for (const Buf& b : d.bufs)
    if (b.mapped > 0) return true;
  return false;
}

void note(Device& d, uint32_t mode) {
  if (!d.local) noteVrsimCamera(d.fd, mode, d.granted, d.delivered);
}

// Whether ring frame `f` (whole or not) has a geometry other than the device's: a larger frame
// does not fit the buffer, so readFrame refuses it without saying why.
bool otherGeometry(const Device& d, uint64_t f) {
  const RingSlot& s = d.ring->slot[f % kRingSlots];
  return s.frame.load(std::memory_order_acquire) == f &&
         (s.width.load(std::memory_order_relaxed) != d.width ||
          s.height.load(std::memory_order_relaxed) != d.height ||
          s.stride.load(std::memory_order_relaxed) != d.stride);
}

// Moves the frames published since the last look into queued buffers, oldest first.
void pump(Device& d) {
  if (!d.streaming) return;
  uint64_t latest = d.ring->latest.load(std::memory_order_acquire);
  uint64_t from = d.lastFrame + 1;
  // Older frames than the ring keeps are lost.
  if (latest >= kRingSlots && from < latest - (kRingSlots - 2)) from = latest - (kRingSlots - 2);
  // Counted, so a ring claiming the largest frame number cannot make the loop wrap.
  for (uint64_t f = from, left = latest >= from ? latest - from + 1 : 0; left > 0; f++, left--) {
    d.lastFrame = f;
    if (d.queued.empty()) continue;
    uint32_t i = d.queued.front();
    RingFrame meta;
    if (!readFrame(*d.ring, f, meta, d.mem + i * d.spacing, d.sizeimage)) {
      d.reconfigured = d.reconfigured || otherGeometry(d, f);
      continue;
    }
    if (meta.width != d.width || meta.height != d.height || meta.stride != d.stride) {
      d.reconfigured = true;
      return;
    }
    d.queued.pop_front();
    Buf& b = d.bufs[i];
    b.state = BufState::Done;
    b.bytesused = static_cast<uint32_t>(meta.bytes);
    b.sequence = static_cast<uint32_t>(f - d.startFrame - 1);
    b.exposureNs = meta.exposureNs;
    d.done.push_back(i);
  }
}

bool captureType(uint32_t type) { return type == V4L2_BUF_TYPE_VIDEO_CAPTURE; }

void fillBuffer(const Device& d, uint32_t i, v4l2_buffer& out) {
  const Buf& b = d.bufs[i];
  const CameraQuirks& q = quirksOf(d);
  std::memset(&out, 0, sizeof out);
  out.index = i;
  out.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  out.memory = V4L2_MEMORY_MMAP;
  out.field = V4L2_FIELD_NONE;
  out.length =
      q.bufferLength >= 0 ? static_cast<uint32_t>(q.bufferLength) : static_cast<uint32_t>(d.sizeimage);
  out.m.offset =
      q.bufferOffset >= 0 ? static_cast<uint32_t>(q.bufferOffset) : static_cast<uint32_t>(i * d.spacing);
  out.bytesused = b.bytesused;
  out.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
  if (b.mapped > 0) out.flags |= V4L2_BUF_FLAG_MAPPED;
  if (b.state == BufState::Queued) out.flags |= V4L2_BUF_FLAG_QUEUED;
  if (b.state == BufState::Done) out.flags |= V4L2_BUF_FLAG_DONE;
  out.sequence = b.sequence;
  out.timestamp.tv_sec = static_cast<time_t>(b.exposureNs / 1000000000ull);
  out.timestamp.tv_usec = static_cast<suseconds_t>(b.exposureNs % 1000000000ull / 1000);
}

bool refused(const Device& d, uint32_t step) {
  return d.ring->device.noMmapStep.load(std::memory_order_acquire) == step;
}

int getFormat(Device& d, v4l2_format& f) {
  if (!captureType(f.type)) return EINVAL;
  const CameraQuirks& q = quirksOf(d);
  std::memset(&f.fmt, 0, sizeof f.fmt);
  v4l2_pix_format& p = f.fmt.pix;
  p.width = q.width >= 0 ? static_cast<uint32_t>(q.width) : d.width;
  p.height = q.height >= 0 ? static_cast<uint32_t>(q.height) : d.height;
  p.bytesperline = q.stride >= 0 ? static_cast<uint32_t>(q.stride) : d.reportedStride;
  p.pixelformat = d.fourcc;
  p.field = V4L2_FIELD_NONE;
  p.sizeimage = static_cast<uint32_t>(d.sizeimage);
  p.colorspace = V4L2_COLORSPACE_SRGB;
  return 0;
}

int requestBuffers(Device& d, v4l2_requestbuffers& r) {
  if (!captureType(r.type) || r.memory != V4L2_MEMORY_MMAP) return EINVAL;
  if (d.streaming || d.reading) return EBUSY;
  if (anyMapped(d)) return EBUSY;
  freeBuffers(d);
  if (r.count == 0) return 0;
  if (refused(d, StepReqbufs)) return EINVAL;
  const CameraQuirks& q = quirksOf(d);
  uint32_t grant = q.grantBuffers >= 0 ? static_cast<uint32_t>(q.grantBuffers)
                                       : std::clamp(r.count, kMinBuffers, kMaxBuffers);
  uint32_t real = std::min(grant, kMaxAllocated);
  d.spacing = (d.sizeimage + pageSize() - 1) / pageSize() * pageSize();
  d.memBytes = real * d.spacing;
  if (real > 0) {
    d.memFd = memfd_create("vrsim-camera-buffers", MFD_CLOEXEC);
    void* m = MAP_FAILED;
    if (d.memFd >= 0 && ftruncate(d.memFd, static_cast<off_t>(d.memBytes)) == 0)
      m = mmap(nullptr, d.memBytes, PROT_READ | PROT_WRITE, MAP_SHARED, d.memFd, 0);
    if (m == MAP_FAILED) {
      freeBuffers(d);
      return ENOMEM;
    }
    d.mem = static_cast<uint8_t*>(m);
  }
  d.granted = grant;
  d.bufs.assign(real, Buf{});
  r.count = grant;
  return 0;
}

int queryBuffer(Device& d, v4l2_buffer& b) {
  if (!captureType(b.type) || b.memory != V4L2_MEMORY_MMAP || b.index >= d.bufs.size()) return EINVAL;
  if (refused(d, StepQuerybuf)) return EINVAL;
  fillBuffer(d, b.index, b);
  return 0;
}

int queueBuffer(Device& d, v4l2_buffer& b) {
  if (!captureType(b.type) || b.memory != V4L2_MEMORY_MMAP || b.index >= d.bufs.size()) return EINVAL;
  if (d.bufs[b.index].state != BufState::User) return EINVAL;
  if (refused(d, StepQbuf)) return EINVAL;
  d.bufs[b.index].state = BufState::Queued;
  d.queued.push_back(b.index);
  fillBuffer(d, b.index, b);
  return 0;
}

int dequeueBuffer(Device& d, v4l2_buffer& b) {
  if (!captureType(b.type) || b.memory != V4L2_MEMORY_MMAP) return EINVAL;
  if (!d.streaming) return EINVAL;
  if (gone(d)) return ENODEV;
  if (d.ring->device.eof.load(std::memory_order_acquire)) return EPIPE;
  pump(d);
  if (d.done.empty()) return EAGAIN;
  uint32_t i = d.done.front();
  d.done.pop_front();
  d.bufs[i].state = BufState::User;
  fillBuffer(d, i, b);
  const CameraQuirks& q = quirksOf(d);
  if (q.bytesused >= 0) b.bytesused = static_cast<uint32_t>(q.bytesused);
  if (q.index >= 0) b.index = static_cast<uint32_t>(q.index);
  if (q.sequenceZero) b.sequence = 0;
  b.flags |= q.flags;
  d.delivered++;
  note(d, NoteMmap);
  return 0;
}

int streamOn(Device& d, const int* type) {
  if (!captureType(static_cast<uint32_t>(*type)) || d.bufs.empty()) return EINVAL;
  if (refused(d, StepStreamon)) return EINVAL;
  if (d.streaming) return 0;
  d.streaming = true;
  d.startFrame = d.lastFrame = d.ring->latest.load(std::memory_order_acquire);
  note(d, NoteMmap);
  return 0;
}

int streamOff(Device& d, const int* type) {
  if (!captureType(static_cast<uint32_t>(*type))) return EINVAL;
  d.streaming = false;
  d.queued.clear();
  d.done.clear();
  for (Buf& b : d.bufs) b.state = BufState::User;
  note(d, NoteOpen);
  return 0;
}

int queryCapabilities(v4l2_capability& c) {
  std::memset(&c, 0, sizeof c);
  std::strncpy(reinterpret_cast<char*>(c.driver), "vrsim-camera", sizeof c.driver - 1);
  std::strncpy(reinterpret_cast<char*>(c.card), "vrsim passthrough camera", sizeof c.card - 1);
  std::strncpy(reinterpret_cast<char*>(c.bus_info), "platform:vrsim", sizeof c.bus_info - 1);
  c.version = 0x00060100;
  c.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE | V4L2_CAP_STREAMING;
  c.capabilities = c.device_caps | V4L2_CAP_DEVICE_CAPS;
  return 0;
}

std::string requestName(unsigned long request, const void* arg) {
  switch (request) {
    case VIDIOC_QUERYCAP:
      return "QUERYCAP";
    case VIDIOC_G_FMT:
      return "G_FMT";
    case VIDIOC_REQBUFS:
      return "REQBUFS " + std::to_string(static_cast<const v4l2_requestbuffers*>(arg)->count);
    case VIDIOC_QUERYBUF:
      return "QUERYBUF " + std::to_string(static_cast<const v4l2_buffer*>(arg)->index);
    case VIDIOC_QBUF:
      return "QBUF " + std::to_string(static_cast<const v4l2_buffer*>(arg)->index);
    case VIDIOC_DQBUF:
      return "DQBUF";
    case VIDIOC_STREAMON:
      return "STREAMON";
    case VIDIOC_STREAMOFF:
      return "STREAMOFF";
    default: {
      char name[32];
      std::snprintf(name, sizeof name, "ioctl 0x%lx", request);
      return name;
    }
  }
}

int control(Device& d, unsigned long request, void* arg) {
  if (request != VIDIOC_STREAMOFF && request != VIDIOC_REQBUFS && gone(d)) return ENODEV;
  switch (request) {
    case VIDIOC_QUERYCAP:
      return queryCapabilities(*static_cast<v4l2_capability*>(arg));
    case VIDIOC_G_FMT:
      return getFormat(d, *static_cast<v4l2_format*>(arg));
    case VIDIOC_REQBUFS:
      return requestBuffers(d, *static_cast<v4l2_requestbuffers*>(arg));
    case VIDIOC_QUERYBUF:
      return queryBuffer(d, *static_cast<v4l2_buffer*>(arg));
    case VIDIOC_QBUF:
      return queueBuffer(d, *static_cast<v4l2_buffer*>(arg));
    case VIDIOC_DQBUF:
      return dequeueBuffer(d, *static_cast<v4l2_buffer*>(arg));
    case VIDIOC_STREAMON:
      return streamOn(d, static_cast<const int*>(arg));
    case VIDIOC_STREAMOFF:
      return streamOff(d, static_cast<const int*>(arg));
    default:
      return ENOTTY;
  }
}

// One read(): the newest frame not yet read, at most `count` bytes of it (the rest is discarded).
// 0 with `n` set, or an error.
int readOnce(Device& d, void* buf, size_t count, ssize_t& n) {
  if (gone(d)) return ENODEV;
  if (!d.bufs.empty() || d.streaming) return EBUSY;
  if (d.ring->device.eof.load(std::memory_order_acquire)) {
    n = 0;
    return 0;
  }
  if (!d.reading) {
    d.reading = true;
    d.lastFrame = d.ring->latest.load(std::memory_order_acquire);
    note(d, NoteRead);
  }
  const CameraQuirks& q = quirksOf(d);
  size_t limit = q.readBytes >= 0 ? std::min(count, static_cast<size_t>(q.readBytes)) : count;
  for (;;) {
    uint64_t latest = d.ring->latest.load(std::memory_order_acquire);
    if (latest <= d.lastFrame) return EAGAIN;
    d.lastFrame = latest;
    bool direct = limit >= d.sizeimage;
    if (!direct) d.scratch.resize(d.sizeimage);
    uint8_t* dst = direct ? static_cast<uint8_t*>(buf) : d.scratch.data();
    RingFrame meta;
    if (!readFrame(*d.ring, latest, meta, dst, d.sizeimage)) {
      if (otherGeometry(d, latest)) d.reconfigured = true;
      if (d.reconfigured) return ENODEV;
      continue;
    }
    if (meta.width != d.width || meta.height != d.height || meta.stride != d.stride) {
      d.reconfigured = true;
      return ENODEV;
    }
    size_t given = std::min(limit, static_cast<size_t>(meta.bytes));
    if (!direct) std::memcpy(buf, d.scratch.data(), given);
    n = static_cast<ssize_t>(given);
    d.delivered++;
    note(d, NoteRead);
    return 0;
  }
}

// What poll reports for the device now.
short readiness(Device& d, short events) {
  if (gone(d)) return POLLERR | POLLHUP;
  if (quirksOf(d).pollError) return POLLERR;
  if (quirksOf(d).pollReady) return static_cast<short>(events & (POLLIN | POLLRDNORM));
  if (!d.bufs.empty()) {
    if (!d.streaming) return POLLERR;
    pump(d);
    return d.done.empty() ? 0 : static_cast<short>(events & (POLLIN | POLLRDNORM));
  }
  if (!d.reading) {
    // As a driver starts its read() streaming when polled.
    d.reading = true;
    d.lastFrame = d.ring->latest.load(std::memory_order_acquire);
    note(d, NoteRead);
  }
  bool fresh = d.ring->latest.load(std::memory_order_acquire) > d.lastFrame;
  return fresh ? static_cast<short>(events & (POLLIN | POLLRDNORM)) : 0;
}

uint64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// Fills the device's format from its ring; false when there is no camera.
bool takeFormat(Device& d) {
  const RingDevice& dev = d.ring->device;
  if (dev.present.load(std::memory_order_acquire) == 0) return false;
  d.fourcc = dev.fourcc.load(std::memory_order_acquire);
  d.width = dev.width.load(std::memory_order_acquire);
  d.height = dev.height.load(std::memory_order_acquire);
  d.reportedStride = dev.stride.load(std::memory_order_acquire);
  d.stride = std::max<uint32_t>(d.reportedStride, d.width * 3);
  d.sizeimage = uint64_t(d.stride) * d.height;
  return true;
}

// A blocking call's wait for the next frame, without the lock; false when the device was closed
// meanwhile (`it` is its record again otherwise).
bool awaitFrame(std::unique_lock<std::mutex>& lock, int fd, std::map<int, Device>::iterator& it) {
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

int mappedCameraBuffers() {
  std::lock_guard<std::mutex> lock(emu().mutex);
  return static_cast<int>(emu().mappings.size());
}

}  // namespace simcam

using namespace simcam;

int feedOpen(const char* path, int flags) {
  if (!path) return fail(EFAULT);
  int access = flags & O_ACCMODE;
  if (access != O_RDONLY && access != O_RDWR) return fail(EINVAL);
  Device d;
  d.path = path;
  d.nonblocking = (flags & O_NONBLOCK) != 0;
  {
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
  int error = errno;
  if (d.fd >= 0) {
    d.ring = mapCameraRing(ringFd);
    close(ringFd);
    if (!d.ring || !takeFormat(d)) {
      if (d.ring) unmapCameraRing(d.ring);
      close(d.fd);
      d.fd = -1;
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

int feedIoctl(int fd, unsigned long request, void* arg) {
  std::unique_lock<std::mutex> lock(emu().mutex);
  auto it = emu().devices.find(fd);
  if (it == emu().devices.end()) return fail(EBADF);
  if (!arg) {
    record(it->second.path, requestName(request, nullptr), EFAULT);
    return fail(EFAULT);
  }
  std::string name = requestName(request, arg);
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

void* feedMmap(size_t length, int prot, int flags, int fd, off_t offset) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  auto it = emu().devices.find(fd);
  if (it == emu().devices.end()) {
    errno = EBADF;
    return MAP_FAILED;
  }
  Device& d = it->second;
  int error = 0;
  uint32_t index = 0;
  if (refused(d, StepMmap)) {
    error = ENODEV;
  } else if ((flags & MAP_SHARED) == 0 || length == 0 || d.spacing == 0 || offset < 0 ||
             static_cast<size_t>(offset) % d.spacing != 0 ||
             static_cast<size_t>(offset) / d.spacing >= d.bufs.size() || length > d.spacing) {
    error = EINVAL;
  } else {
    index = static_cast<uint32_t>(static_cast<size_t>(offset) / d.spacing);
  }
  void* m = MAP_FAILED;
  if (!error) {
    m = mmap(nullptr, length, prot, flags, d.memFd, offset);
    if (m == MAP_FAILED) error = errno;
  }
  record(d.path, "mmap " + std::to_string(index), error);
  if (error) {
    errno = error;
    return MAP_FAILED;
  }
  d.bufs[index].mapped++;
  emu().mappings[m] = {fd, index, length};
  return m;
}

int feedMunmap(void* addr, size_t length) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  auto it = emu().mappings.find(addr);
  if (it != emu().mappings.end()) {
    auto dev = emu().devices.find(it->second.fd);
    if (dev != emu().devices.end()) {
      Device& d = dev->second;
      if (it->second.index < d.bufs.size()) d.bufs[it->second.index].mapped--;
      record(d.path, "munmap " + std::to_string(it->second.index));
    }
    emu().mappings.erase(it);
  }
  return munmap(addr, length);
}

ssize_t feedRead(int fd, void* buf, size_t count) {
  std::unique_lock<std::mutex> lock(emu().mutex);
  auto it = emu().devices.find(fd);
  if (it == emu().devices.end()) return fail(EBADF);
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

int feedPoll(pollfd* fds, nfds_t count, int timeoutMs) {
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
        if (fds[i].fd >= 0) fds[i].revents = POLLNVAL;
      } else {
        Device& d = it->second;
        if (quirksOf(d).pollErrno) return fail(quirksOf(d).pollErrno);
        fds[i].revents = readiness(d, fds[i].events);
        if (!waitOn) {
          waitOn = d.ring;
          seen = d.ring->latest.load(std::memory_order_acquire);
        }
      }
      ready += fds[i].revents != 0;
    }
    uint64_t now = nowNs();
    if (ready || (timeoutMs >= 0 && now >= deadline)) return ready;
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

int feedClose(int fd) {
  std::lock_guard<std::mutex> lock(emu().mutex);
  auto it = emu().devices.find(fd);
  if (it == emu().devices.end()) return close(fd);
  Device& d = it->second;
  record(d.path, "close");
  for (auto& [addr, m] : emu().mappings)
    if (m.fd == fd) m.fd = -1;
  // Mappings the caller still holds keep their pages; the buffers' memfd goes now.
  freeBuffers(d);
  if (!d.local) unmapCameraRing(d.ring);
  emu().devices.erase(it);
  return close(fd);
}

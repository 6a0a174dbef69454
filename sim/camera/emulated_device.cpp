// A V4L2 capture device as a strict driver answers: frames are copied from the camera ring into
// queued buffers when the caller looks for them (DQBUF, poll), in their order of publication; a
// frame that finds no queued buffer is lost, as on a camera, and the sequence numbers show the gap.
#include "emulated_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vrsim_link.h"

namespace simcam {
namespace {

constexpr uint32_t kMinBuffers = 2;
constexpr uint32_t kMaxBuffers = 8;
// Buffers a hostile grant really gets (the rest of its count fails QUERYBUF).
constexpr uint32_t kMaxAllocated = 64;

// POLLHUP and POLLERR come back from poll whether asked for or not, so they are tested apart from
// POLLIN: data waiting on the socket alone does not count as a hang-up. The zero timeout keeps
// this from blocking.
bool hungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace

// Unplugged, or vrsim (which holds the camera) is gone.
bool gone(const Device& d) {
  // Nothing in these functions clears `reconfigured`, so once a frame of another geometry is seen
  // the device stays gone, even if the old geometry returns. A local ring belongs to this process,
  // so its fd is not asked for a hang-up.
  return d.reconfigured || d.ring->device.present.load(std::memory_order_acquire) == 0 ||
         (!d.local && hungUp(d.fd));
}

// Also cleans up a half-made allocation, where the memfd exists but `mem` is still null. `queued`
// and `done` hold indices into `bufs`, so the three are cleared together; a leftover index would
// point past the end.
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

namespace {

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

bool anyMapped(const Device& d) {
  for (const Buf& b : d.bufs)
    if (b.mapped > 0) return true;
  return false;
}

// Passes on `granted` and `delivered` as they stand, so callers update them first.
void note(Device& d, uint32_t mode) {
  if (!d.local) noteVrsimCamera(d.fd, mode, d.granted, d.delivered);
}

// Whether ring frame `f` (whole or not) has a geometry other than the device's: a larger frame
// does not fit the buffer, so readFrame refuses it without saying why.
bool otherGeometry(const Device& d, uint64_t f) {
  // Frame f lives in slot f % 4, so frame 6 is in slot 2, which frame 10 later takes over. The
  // number is therefore compared before the geometry is believed; a reused slot says nothing about
  // f.
  const RingSlot& s = d.ring->slot[f % kRingSlots];
  return s.frame.load(std::memory_order_acquire) == f &&
         (s.width.load(std::memory_order_relaxed) != d.width ||
          s.height.load(std::memory_order_relaxed) != d.height ||
          s.stride.load(std::memory_order_relaxed) != d.stride);
}

// Moves the frames published since the last look into queued buffers, oldest first.
void pump(Device& d) {
  // Runs only when the caller dequeues or polls, so a frame's fate depends on which buffers are
  // queued at that moment, not at its exposure.
  if (!d.streaming) return;
  uint64_t latest = d.ring->latest.load(std::memory_order_acquire);
  // With lastFrame 3 and latest 10, `from` starts at 4 and is raised to 8, so frames 8, 9 and 10
  // are tried. Frame 7 is left out although its slot may still hold it, as frame 11 will be
  // written there next. The test on `latest` keeps the subtraction from going below zero.
  uint64_t from = d.lastFrame + 1;
  // Older frames than the ring keeps are lost.
  if (latest >= kRingSlots && from < latest - (kRingSlots - 2)) from = latest - (kRingSlots - 2);
  // Counted, so a ring claiming the largest frame number cannot make the loop wrap.
  for (uint64_t f = from, left = latest >= from ? latest - from + 1 : 0; left > 0; f++, left--) {
    // Moved on before the frame's fate is known, so a lost or unreadable frame is not tried again.
    d.lastFrame = f;
    if (d.queued.empty()) continue;
    uint32_t i = d.queued.front();
    RingFrame meta;
    // The buffer is still at the front of the queue here, so when the copy fails the next frame
    // goes into the same buffer.
    if (!readFrame(*d.ring, f, meta, d.mem + i * d.spacing, d.sizeimage)) {
      d.reconfigured = d.reconfigured || otherGeometry(d, f);
      continue;
    }
    // A smaller frame fits the buffer and is read without complaint, so its geometry has to be
    // compared after the copy as well.
    if (meta.width != d.width || meta.height != d.height || meta.stride != d.stride) {
      d.reconfigured = true;
      return;
    }
    d.queued.pop_front();
    Buf& b = d.bufs[i];
    b.state = BufState::Done;
    b.bytesused = static_cast<uint32_t>(meta.bytes);
    // Counted from STREAMON: with startFrame 20, frame 21 gets sequence 0 and frame 23 gets 2,
    // even if 22 was lost.
    b.sequence = static_cast<uint32_t>(f - d.startFrame - 1);
    b.exposureNs = meta.exposureNs;
    d.done.push_back(i);
  }
}

bool captureType(uint32_t type) { return type == V4L2_BUF_TYPE_VIDEO_CAPTURE; }

// `i` must be below bufs.size(). It is passed by value because callers hand in the same struct as
// `out`, which is wiped before the index is written back.
void fillBuffer(const Device& d, uint32_t i, v4l2_buffer& out) {
  const Buf& b = d.bufs[i];
  const CameraQuirks& q = d.quirks;
  std::memset(&out, 0, sizeof out);
  out.index = i;
  out.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  out.memory = V4L2_MEMORY_MMAP;
  out.field = V4L2_FIELD_NONE;
  // A negative quirk means the true value is reported; zero and above replaces it, in the reply
  // only.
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
  // An exposure at 1234567890 ns becomes 1 s and 234567 us; the last 890 ns are dropped.
  out.timestamp.tv_sec = static_cast<time_t>(b.exposureNs / 1000000000ull);
  out.timestamp.tv_usec = static_cast<suseconds_t>(b.exposureNs % 1000000000ull / 1000);
}

}  // namespace

bool refused(const Device& d, uint32_t step) {
  return d.ring->device.noMmapStep.load(std::memory_order_acquire) == step;
}

namespace {

// Only the `fmt` union is cleared, so the caller's `type` stays. The stride given is the reported
// one, which may be 0, while sizeimage comes from the stride really used.
int getFormat(Device& d, v4l2_format& f) {
  if (!captureType(f.type)) return EINVAL;
  const CameraQuirks& q = d.quirks;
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
  // The old buffers go before the count is looked at, so a count of 0 just releases them, and does
  // so even when the device refuses the REQBUFS step.
  freeBuffers(d);
  if (r.count == 0) return 0;
  if (refused(d, StepReqbufs)) return EINVAL;
  const CameraQuirks& q = d.quirks;
  // Without the quirk a request for 1 buffer gets 2 and one for 20 gets 8. The quirk's number is
  // not clamped.
  uint32_t grant = q.grantBuffers >= 0 ? static_cast<uint32_t>(q.grantBuffers)
                                       : std::clamp(r.count, kMinBuffers, kMaxBuffers);
  // A grant of 1000 is answered as 1000 but backed by 64 buffers, so index 64 and above fails the
  // bufs.size() checks in queryBuffer and queueBuffer.
  uint32_t real = std::min(grant, kMaxAllocated);
  // Rounded up to whole pages because mmap offsets must be page-aligned: 5000 bytes take 8192 with
  // 4096-byte pages.
  d.spacing = (d.sizeimage + pageSize() - 1) / pageSize() * pageSize();
  d.memBytes = real * d.spacing;
  // mmap refuses a length of zero, so a grant of 0 leaves `mem` null and `bufs` empty.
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
  // Only a buffer in the caller's hands may be queued; this keeps an index from standing in
  // `queued` twice or in both lists.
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
  // Frames are fetched here, after the checks for a lost camera and end of file, so finished
  // buffers are not handed out once either holds.
  pump(d);
  if (d.done.empty()) return EAGAIN;
  uint32_t i = d.done.front();
  d.done.pop_front();
  // Set before fillBuffer, so the reply carries neither the queued nor the done flag.
  d.bufs[i].state = BufState::User;
  fillBuffer(d, i, b);
  const CameraQuirks& q = d.quirks;
  // The quirks alter the reply alone; the device goes on with the true index and sizes.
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
  // A second STREAMON succeeds without touching startFrame, so the sequence numbers run on.
  if (d.streaming) return 0;
  d.streaming = true;
  // Frames already in the ring are passed over; the first one published after this gets sequence
  // 0.
  d.startFrame = d.lastFrame = d.ring->latest.load(std::memory_order_acquire);
  note(d, NoteMmap);
  return 0;
}

int streamOff(Device& d, const int* type) {
  if (!captureType(static_cast<uint32_t>(*type))) return EINVAL;
  // Every buffer returns to the caller, finished frames included, and must be queued again before
  // the next stream. The memory stays allocated.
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

}  // namespace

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
      // Large enough for the 8-character prefix, 16 hex digits and the terminator.
      char name[32];
      std::snprintf(name, sizeof name, "ioctl 0x%lx", request);
      return name;
    }
  }
}

int control(Device& d, unsigned long request, void* arg) {
  // STREAMOFF and REQBUFS still work on a lost camera, so the caller can stop and release its
  // buffers.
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

// One read(): the newest frame not yet read, at most `count` bytes of it (the rest is discarded),
// or with the `readPiece` quirk the next piece of it. 0 with `n` set, or an error.
int readOnce(Device& d, void* buf, size_t count, ssize_t& n) {
  if (gone(d)) return ENODEV;
  // read() and memory-mapped streaming exclude each other; requestBuffers makes the matching check
  // on `reading`.
  if (!d.bufs.empty() || d.streaming) return EBUSY;
  if (d.ring->device.eof.load(std::memory_order_acquire)) {
    n = 0;
    return 0;
  }
  if (!d.reading) {
    d.reading = true;
    // Reading starts after the newest frame, so a first read() gets EAGAIN unless another is
    // published in between.
    d.lastFrame = d.ring->latest.load(std::memory_order_acquire);
    note(d, NoteRead);
  }
  const CameraQuirks& q = d.quirks;
  // A frame handed over in pieces: the next read() goes on where the last one stopped.
  auto givePiece = [&] {
    size_t given = std::min({count, static_cast<size_t>(q.readPiece), d.pieceLeft});
    std::memcpy(buf, d.scratch.data() + d.pieceAt, given);
    d.pieceAt += given;
    d.pieceLeft -= given;
    n = static_cast<ssize_t>(given);
    note(d, NoteRead);
    return 0;
  };
  if (q.readPiece > 0 && d.pieceLeft > 0) {
    // The frame's first piece only was given: the read of its second fails, and the rest is gone.
    if (q.readInterrupt != 0 && d.delivered % 2 == 1 && d.pieceAt <= static_cast<size_t>(q.readPiece)) {
      // `delivered` was raised when the frame began, so this hits the first, third and fifth
      // frames. With nothing left over, the following read() looks for a newer frame.
      d.pieceLeft = 0;
      return q.readInterrupt;
    }
    return givePiece();
  }
  size_t limit = q.readBytes >= 0 ? std::min(count, static_cast<size_t>(q.readBytes)) : count;
  // Repeats when the frame was overwritten during the copy. lastFrame has already moved on, so
  // each round needs a newer frame, and without one the call ends in EAGAIN.
  for (;;) {
    uint64_t latest = d.ring->latest.load(std::memory_order_acquire);
    if (latest <= d.lastFrame) return EAGAIN;
    d.lastFrame = latest;
    // readFrame needs room for a whole frame, so it writes to the caller's memory only when
    // `limit` covers sizeimage. A read of 1000 bytes goes through `scratch` and takes the first
    // 1000.
    bool direct = limit >= d.sizeimage && q.readPiece <= 0;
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
    if (q.readPiece > 0) {
      // Counted once as the frame begins, not per piece; the interrupt test above relies on that.
      d.delivered++;
      d.pieceAt = 0;
      d.pieceLeft = std::min(static_cast<size_t>(meta.bytes), d.sizeimage);
      return givePiece();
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
  if (d.quirks.pollError) return POLLERR;
  if (d.quirks.pollReady) return static_cast<short>(events & (POLLIN | POLLRDNORM));
  if (!d.bufs.empty()) {
    if (!d.streaming) return POLLERR;
    // Polling itself fills queued buffers, so a frame found here with none queued is lost just as
    // in DQBUF.
    pump(d);
    return d.done.empty() ? 0 : static_cast<short>(events & (POLLIN | POLLRDNORM));
  }
  // After this first poll `reading` is set, and requestBuffers answers EBUSY.
  if (!d.reading) {
    // As a driver starts its read() streaming when polled.
    d.reading = true;
    d.lastFrame = d.ring->latest.load(std::memory_order_acquire);
    note(d, NoteRead);
  }
  // The rest of a frame being given in pieces keeps the device readable without a newer one.
  bool fresh = d.ring->latest.load(std::memory_order_acquire) > d.lastFrame || d.pieceLeft > 0;
  return fresh ? static_cast<short>(events & (POLLIN | POLLRDNORM)) : 0;
}

// On false the device's format is left as it was.
bool takeFormat(Device& d) {
  const RingDevice& dev = d.ring->device;
  if (dev.present.load(std::memory_order_acquire) == 0) return false;
  d.fourcc = dev.fourcc.load(std::memory_order_acquire);
  d.width = dev.width.load(std::memory_order_acquire);
  d.height = dev.height.load(std::memory_order_acquire);
  d.reportedStride = dev.stride.load(std::memory_order_acquire);
  // A reported stride of 0 at width 1280 becomes 3840, the packed RGB24 line; a padded 4096 is
  // kept. Ring frames must match this value, not the reported one.
  d.stride = std::max<uint32_t>(d.reportedStride, d.width * 3);
  // Widened before multiplying, so a large stride and height do not wrap at 32 bits.
  d.sizeimage = uint64_t(d.stride) * d.height;
  return true;
}

// A blocking call's wait for the next frame, without the lock; false when the device was closed
// meanwhile (`it` is its record again otherwise).

}  // namespace simcam

// The capture thread: sessions on the camera while frames are wanted, memory-mapped streaming with
// a read() fallback, and the failure policy (one message per distinct failure, a retry every 5 s).
// The device is reached only through feed_device.h. Everything a device reports is checked before
// it sizes a copy or a mapping, and every way out of a session closes the device, unmaps and
// releases its buffers and clears `attached`.
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/videodev2.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "feed_device.h"
#include "log.h"
#include "log_event.h"
#include "pose.h"
#include "room/feed.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kMs = 1000000;
constexpr uint64_t kShotGiveUpNs = 700 * kMs;
constexpr uint64_t kRetryNs = 5000 * kMs;
constexpr uint64_t kNoFrameRestNs = 200 * kMs;
constexpr int kWaitMs = 50;
constexpr int kErrorsInARow = 50;
constexpr uint32_t kRequestedBuffers = 2;
constexpr uint32_t kMaxBuffers = 32;
// Larger than any camera this runs with; a device reporting more is not believed.
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxStride = 65536;
constexpr uint64_t kMaxFrameBytes = 256ull << 20;

enum class StreamEnd { Done, TransportFailed, Failed };

void napMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The futex calls read the atomic's own storage as the 32-bit word it is.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

uint32_t* futexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

std::string systemError(const std::string& what) { return what + std::strerror(errno); }

void setError(FeedCapture& c, const std::string& text) {
  std::lock_guard<std::mutex> lock(c.mutex);
  c.error = text;
}

std::string errorOf(FeedCapture& c) {
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.error;
}

uint64_t frameBytes(const FeedCapture& c) { return uint64_t(c.stride) * c.height; }

// Records the device's frame geometry; false (with the error set) when it cannot be a camera's.
bool takeGeometry(FeedCapture& c, const v4l2_pix_format& p) {
  uint64_t stride = p.bytesperline ? p.bytesperline : uint64_t(p.width) * 3;
  uint64_t n = uint64_t(c.keep > 0 ? c.keep : 1);
  if (p.width < n || p.height < n || p.width > kMaxSide || p.height > kMaxSide ||
      stride < uint64_t(p.width) * 3 || stride > kMaxStride || stride * p.height > kMaxFrameBytes) {
    char text[128];
    std::snprintf(text, sizeof text, "implausible feed geometry %ux%u, stride %llu", p.width, p.height,
                  static_cast<unsigned long long>(stride));
    setError(c, text);
    return false;
  }
  c.width = p.width;
  c.height = p.height;
  c.stride = static_cast<uint32_t>(stride);
  return true;
}

// Whether the session goes on: frames are wanted, or a shot waits and has not waited too long
// (then it is answered empty).
bool keepGoing(FeedCapture& c) {
  if (c.stop.load(std::memory_order_acquire)) return false;
  if (c.wanted.load(std::memory_order_acquire)) return true;
  if (!c.shotPending()) return false;
  if (monoNowNs() - c.sessionStart.load(std::memory_order_acquire) > kShotGiveUpNs) {
    c.serveShots();
    return false;
  }
  return true;
}

enum class Wait { Nothing, Readable, Trouble };

// Waits for the device. Trouble (with its text) when poll failed or answered an error condition.
Wait waitReadable(int fd, std::string& trouble) {
  pollfd p{fd, POLLIN, 0};
  int r = feedPoll(&p, 1, kWaitMs);
  if (r < 0 && errno != EINTR) {
    trouble = systemError("poll: ");
    return Wait::Trouble;
  }
  if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    trouble = "poll: the device reports an error";
    return Wait::Trouble;
  }
  trouble = "poll: the device is readable but has no frame";
  return r > 0 ? Wait::Readable : Wait::Nothing;
}

// A failed attempt to get a frame: retried after 5 ms, fatal after 50 in a row.
bool oneMoreError(int& errors) {
  if (++errors >= kErrorsInARow) return false;
  napMs(5);
  return true;
}

// Hands a frame on when a shot waits for it, or when streaming and `minInterval` has passed.
void keepFrame(FeedCapture& c, const uint8_t* frame) {
  uint64_t now = monoNowNs();
  bool shot = c.shotPending();
  bool due = c.wanted.load(std::memory_order_acquire) &&
             now - c.lastKept >= c.minInterval.load(std::memory_order_acquire);
  if ((!shot && !due) || !c.process(frame, frameBytes(c), now)) return;
  c.lastKept = now;
  c.state.store(CaptureState::Delivering, std::memory_order_release);
  c.serveShots();
  c.deliveredInSession = true;
}

struct Mapped {
  std::vector<void*> at;
  std::vector<size_t> length;
};

// Unmaps what was mapped and gives every buffer back to the device.
void releaseBuffers(int fd, Mapped& m) {
  for (size_t i = 0; i < m.at.size(); i++) feedMunmap(m.at[i], m.length[i]);
  m.at.clear();
  m.length.clear();
  v4l2_requestbuffers none{};
  none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  none.memory = V4L2_MEMORY_MMAP;
  none.count = 0;
  feedIoctl(fd, VIDIOC_REQBUFS, &none);
}

// Maps and queues every buffer the device granted and starts streaming; false with the error set.
bool setUpBuffers(FeedCapture& c, int fd, uint32_t count, Mapped& m) {
  for (uint32_t i = 0; i < count; i++) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    if (feedIoctl(fd, VIDIOC_QUERYBUF, &b) != 0) {
      setError(c, systemError("QUERYBUF: "));
      return false;
    }
    if (b.length < frameBytes(c)) {
      setError(c, "QUERYBUF: buffer " + std::to_string(i) + " holds " + std::to_string(b.length) +
                      " bytes, a frame needs " + std::to_string(frameBytes(c)));
      return false;
    }
    void* p = feedMmap(b.length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(b.m.offset));
    if (p == MAP_FAILED) {
      setError(c, systemError("mmap: "));
      return false;
    }
    m.at.push_back(p);
    m.length.push_back(b.length);
    if (feedIoctl(fd, VIDIOC_QBUF, &b) != 0) {
      setError(c, systemError("QBUF: "));
      return false;
    }
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (feedIoctl(fd, VIDIOC_STREAMON, &type) != 0) {
    setError(c, systemError("STREAMON: "));
    return false;
  }
  return true;
}

// Dequeues until the session ends; Failed when the device kept failing.
StreamEnd dequeueFrames(FeedCapture& c, int fd, const Mapped& m) {
  bool first = true;
  int errors = 0;
  while (keepGoing(c)) {
    std::string trouble;
    Wait waited = waitReadable(fd, trouble);
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (feedIoctl(fd, VIDIOC_DQBUF, &b) != 0) {
      int e = errno;
      bool empty = e == EAGAIN || e == EINTR;
      // Nothing after a quiet wait is normal; after a failed wait, or a poll that claimed a frame,
      // it is retried like an error, so a device that keeps answering at once never spins us.
      if (empty && waited == Wait::Nothing) continue;
      if (!oneMoreError(errors)) {
        setError(c, empty ? trouble : "DQBUF: " + std::string(std::strerror(e)));
        return StreamEnd::Failed;
      }
      continue;
    }
    errors = 0;
    c.received.fetch_add(1, std::memory_order_acq_rel);
    bool known = b.index < m.at.size();
    bool whole = known && b.bytesused >= frameBytes(c) && (b.flags & V4L2_BUF_FLAG_ERROR) == 0;
    if (!first && b.sequence != 0 && whole) keepFrame(c, static_cast<const uint8_t*>(m.at[b.index]));
    first = false;
    // A buffer the device named wrongly cannot be given back.
    if (known) feedIoctl(fd, VIDIOC_QBUF, &b);
  }
  return StreamEnd::Done;
}

StreamEnd streamMmap(FeedCapture& c, int fd) {
  v4l2_requestbuffers req{};
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  req.count = kRequestedBuffers;
  if (feedIoctl(fd, VIDIOC_REQBUFS, &req) != 0) {
    setError(c, systemError("REQBUFS: "));
    return StreamEnd::TransportFailed;
  }
  Mapped m;
  if (req.count == 0 || req.count > kMaxBuffers) {
    setError(c, "REQBUFS: the device granted " + std::to_string(req.count) + " buffers");
    releaseBuffers(fd, m);
    return StreamEnd::TransportFailed;
  }
  if (!setUpBuffers(c, fd, req.count, m)) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    feedIoctl(fd, VIDIOC_STREAMOFF, &type);  // gives back the buffers queued so far
    releaseBuffers(fd, m);
    return StreamEnd::TransportFailed;
  }
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.transport = "mmap x" + std::to_string(req.count);
  }
  if (logging::changed(c.announced, int64_t(0))) {
    logging::event("room", "feed_started", {{"device", c.device}, {"transport", "mmap"}});
    logging::say("room", logging::Level::info,
                 "feed %s %ux%u RGB24 via mmap (%u buffers), kept at 1/%d, attached on demand",
                 c.device.c_str(), c.width, c.height, req.count, c.keep);
  }
  StreamEnd end = dequeueFrames(c, fd, m);
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  feedIoctl(fd, VIDIOC_STREAMOFF, &type);
  releaseBuffers(fd, m);
  return end;
}

StreamEnd streamRead(FeedCapture& c, int fd) {
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.transport = "read";
  }
  if (logging::changed(c.announced, int64_t(0))) {
    logging::event("room", "feed_started", {{"device", c.device}, {"transport", "read"}});
    logging::say("room", logging::Level::info,
                 "feed %s %ux%u RGB24 via read(), kept at 1/%d, attached on demand", c.device.c_str(),
                 c.width, c.height, c.keep);
  }
  // A read() gives bytes of one frame, yet may give less than the whole frame (interrupted by a
  // signal, say) and the next read() goes on with it: pieces are gathered until they make a frame.
  // A driver may instead give only the first bytes of each frame, and the next read() the start of
  // a later one. Only the frame being handed over is there at once, so a later piece is read
  // without waiting: when it is not there, the next piece starts a frame. A piece that would run
  // past the frame's end belongs to a later frame, and a failed read() is followed by a new frame:
  // each starts the gathering over, so that two frames are never joined, whatever their pieces'
  // sizes. Each read() may fill a whole frame after what is gathered, hence the room for two.
  const size_t size = frameBytes(c);
  std::vector<uint8_t> frame(2 * size);
  size_t have = 0;
  bool first = true;
  int errors = 0;
  while (keepGoing(c)) {
    std::string trouble;
    Wait waited = have > 0 ? Wait::Nothing : waitReadable(fd, trouble);
    ssize_t n = feedRead(fd, frame.data() + have, size);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      have = 0;
      if (waited == Wait::Nothing) continue;
      if (!oneMoreError(errors)) {
        setError(c, trouble);
        return StreamEnd::Failed;
      }
      continue;
    }
    if (n <= 0) {
      setError(c, "feed read ended");
      return StreamEnd::Failed;
    }
    errors = 0;
    if (have + size_t(n) > size) {
      std::memmove(frame.data(), frame.data() + have, size_t(n));
      have = 0;
    }
    have += size_t(n);
    if (have < size) continue;
    have = 0;
    c.received.fetch_add(1, std::memory_order_acq_rel);
    if (!first) keepFrame(c, frame.data());
    first = false;
  }
  return StreamEnd::Done;
}

int openDevice(const std::string& path) { return feedOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

}  // namespace

void FeedCapture::wake() {
  wakes.fetch_add(1, std::memory_order_acq_rel);
  syscall(SYS_futex, futexWord(wakes), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void FeedCapture::sleepUntilWoken(uint32_t seen, uint64_t untilNs) {
  timespec left{};
  if (untilNs != 0) {
    uint64_t now = monoNowNs();
    if (now >= untilNs) return;
    uint64_t ns = untilNs - now;
    left = {time_t(ns / 1000000000), long(ns % 1000000000)};
  }
  // Returns at once when woken since `seen` was read; an interruption or a spurious return only
  // makes the caller look at the atomics again.
  syscall(SYS_futex, futexWord(wakes), FUTEX_WAIT_PRIVATE, seen, untilNs != 0 ? &left : nullptr, nullptr, 0);
}

void FeedCapture::start(const std::string& devicePath, int keepFactor) {
  if (thread.joinable()) return;
  device = devicePath;
  keep = keepFactor > 0 ? keepFactor : 1;
  stop.store(false, std::memory_order_release);
  thread = std::thread(&FeedCapture::run, this);
  // Named, so that profiles and /proc tell it from the render thread.
  pthread_setname_np(thread.native_handle(), "vitrd-capture");
  started = true;
}

void FeedCapture::finish() {
  if (!thread.joinable()) return;
  stop.store(true, std::memory_order_release);
  wake();
  thread.join();
  started = false;
}

bool FeedCapture::session() {
  state.store(CaptureState::Opening, std::memory_order_release);
  int fd = openDevice(device);
  if (fd < 0) {
    setError(*this, systemError("open " + device + ": "));
    return false;
  }
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  bool ok = false;
  if (feedIoctl(fd, VIDIOC_G_FMT, &f) != 0) {
    setError(*this, systemError("G_FMT: "));
  } else if (f.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) {
    setError(*this, "unexpected feed format");
  } else {
    ok = takeGeometry(*this, f.fmt.pix);
  }
  if (!ok) {
    feedClose(fd);
    return false;
  }

  uint64_t opened = monoNowNs();
  sessionStart.store(opened, std::memory_order_release);
  attached.store(true, std::memory_order_release);
  sessions.fetch_add(1, std::memory_order_acq_rel);

  StreamEnd end = streamMmap(*this, fd);
  if (end == StreamEnd::TransportFailed) {
    end = StreamEnd::Done;
    if (!stop.load(std::memory_order_acquire)) {
      if (logging::changed(failure, errorOf(*this)))
        logging::say("room", logging::Level::warn, "feed mmap streaming failed (%s); using read()",
                     errorOf(*this).c_str());
      feedClose(fd);
      fd = openDevice(device);
      if (fd < 0) {
        setError(*this, systemError("reopen " + device + ": "));
        end = StreamEnd::Failed;
      } else {
        end = streamRead(*this, fd);
      }
    }
  }
  if (fd >= 0) feedClose(fd);
  attachedNs.fetch_add(monoNowNs() - opened, std::memory_order_acq_rel);
  attached.store(false, std::memory_order_release);
  return end == StreamEnd::Done;
}

void FeedCapture::run() {
  while (!stop.load(std::memory_order_acquire)) {
    // Read before looking, so that a change made after the look ends the sleep at once.
    uint32_t seen = wakes.load(std::memory_order_acquire);
    bool want = wanted.load(std::memory_order_acquire) || shotPending();
    if (!want || monoNowNs() < retryAtNs) {
      if (state.load(std::memory_order_acquire) != CaptureState::Failed)
        state.store(CaptureState::Idle, std::memory_order_release);
      // Nothing wanted: only a wake-up can change that. Wanted: the retry time ends the sleep too.
      sleepUntilWoken(seen, want ? retryAtNs : 0);
      continue;
    }
    deliveredInSession = false;
    if (session()) {
      state.store(CaptureState::Idle, std::memory_order_release);
      logging::forget(failure);
      // A camera that delivers nothing is not reopened at once.
      for (uint64_t until = monoNowNs() + kNoFrameRestNs; !deliveredInSession && monoNowNs() < until;) {
        uint32_t seen = wakes.load(std::memory_order_acquire);
        if (!wanted.load(std::memory_order_acquire) || stop.load(std::memory_order_acquire)) break;
        sleepUntilWoken(seen, until);
      }
      continue;
    }
    state.store(CaptureState::Failed, std::memory_order_release);
    if (stop.load(std::memory_order_acquire)) break;
    if (logging::changed(failure, errorOf(*this))) {
      logging::event("room", "feed_failed", {{"device", device}, {"error", errorOf(*this)}});
      logging::say("room", logging::Level::warn,
                   "feed unavailable (%s); retrying every 5 s, the room map keeps its last state",
                   errorOf(*this).c_str());
    }
    serveShots();
    retryAtNs = monoNowNs() + kRetryNs;
  }
}

}  // namespace tzo::vitrd

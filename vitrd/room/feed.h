// The passthrough feed: FeedCapture reads the camera (a V4L2 device delivering packed RGB24) on a
// thread of its own, only while frames are wanted: continuously while the glass shows, and single
// frames ("shots") otherwise. It shrinks each kept frame by `keep` with a box filter into RGBA8,
// measures its mean luminance and hands it to the render thread through a slot guarded by `mutex`;
// frames cross by swapping buffers, never by copying. The render thread steers it through the
// atomics (wanted, minInterval, shotsRequested; wanted and shots through setWanted and requestShot,
// which wake the thread) and takes frames with take(). Between sessions the thread sleeps until it
// is woken or its retry time comes, so an idle feed costs no wake-ups. FeedCalib holds the feed's
// calibration, read once at start-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log.h"

namespace tzo::vitrd {

// One shrunk feed frame: RGBA8 pixels, row 0 at the top.
struct FeedFrame {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  uint64_t seq = 0;          // frame sequence number; zero while nothing new has come
  uint64_t captureNs = 0;    // monotonic time the frame arrived
  uint64_t sourceBytes = 0;  // byte size of the camera's frame
  float luminance = 0;       // mean Rec. 709 luminance of the sampled pixels, 0..1
};

// Streaming with no frame handed over for this long, the feed counts as stalled (or black, when the
// frames it did get were black). Kept frames come at least once a second (--feed-hz of 1 or more).
inline constexpr uint64_t kFeedStallNs = 2000000000ull;

// What the capture thread is doing; Failed stays until a session delivers again.
enum class CaptureState { Failed, Idle, Opening, Delivering };

struct FeedCapture {
  // Shared with the render thread.
  std::atomic<CaptureState> state{CaptureState::Idle};
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> minInterval{27000000};  // ns between kept frames while streaming
  std::atomic<uint64_t> sessions{0};
  std::atomic<uint64_t> attachedNs{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> wanted{false};
  std::atomic<bool> attached{false};
  std::atomic<uint64_t> sessionStart{0};
  std::atomic<uint64_t> shotsRequested{0};
  std::atomic<uint64_t> shotsServed{0};
  // Bumped after each store the sleeping thread must see (wanted changed, a shot asked for, stop);
  // the thread sleeps on it (a futex word, hence 32 bits).
  std::atomic<uint32_t> wakes{0};
  // When process() last handed a frame over, and last rejected one as black (monotonic ns).
  std::atomic<uint64_t> lastDeliveredNs{0};
  std::atomic<uint64_t> lastBlackNs{0};
  std::mutex mutex;       // guards latest, the two texts below and takenSeq's writes (take() only)
  std::string transport;  // "mmap x" and the buffer count, or "read"
  std::string error;      // text of the last failure
  FeedFrame latest;
  uint64_t takenSeq = 0;  // the last sequence number taken

  // Set at start, then the capture thread's own.
  std::string device;
  int keep = 4;  // one output pixel per keep x keep source block
  std::thread thread;
  bool started = false;  // the thread runs (render thread only)
  FeedFrame work;        // the frame being filled, swapped into `latest`
  uint64_t nextSeq = 1;
  uint64_t lastKept = 0;
  uint32_t width = 0, height = 0, stride = 0;  // the source frames' geometry
  logging::Change announced;                   // the transport line, said at the first session
  logging::Change failure;                     // the last failure said, forgotten when a session opens
  uint64_t retryAtNs = 0;  // no session before this time (after a failure)
  bool deliveredInSession = false;

  ~FeedCapture() { finish(); }

  // Starts the thread on `device`, keeping one pixel per `keepFactor` x `keepFactor` block.
  void start(const std::string& devicePath, int keepFactor);
  // Stops the thread and waits for it; the device is closed when this returns.
  void finish();
  // Render thread: streams continuously or not; a change wakes the capture thread.
  void setWanted(bool stream) {
    if (wanted.exchange(stream, std::memory_order_acq_rel) != stream) wake();
  }
  // Render thread: asks for one frame and wakes the capture thread.
  void requestShot() {
    shotsRequested.fetch_add(1, std::memory_order_acq_rel);
    wake();
  }
  // Wakes the capture thread when it sleeps; it then looks at the atomics again.
  void wake();
  // Capture thread: sleeps until wake() is called after `wakes` read `seen`, or until `untilNs`
  // (monotonic; 0 for no limit) has come.
  void sleepUntilWoken(uint32_t seen, uint64_t untilNs);
  // Render thread: moves a frame newer than the last one taken into `into`, swapping pixel
  // buffers with it; false when there is none.
  bool take(FeedFrame& into);

  // The capture thread's work (members so that tests can drive one step at a time).
  void run();
  // One opening of the device; false when it failed (`error` says why).
  bool session();
  // One source frame of `bytes` bytes (rows of `stride`): shrunk into `work` and handed over
  // unless black; true when handed over.
  bool process(const uint8_t* frame, uint64_t bytes, uint64_t nowNs);

  // Whether a shot waits for a frame, and answering all of them.
  bool shotPending() const {
    return shotsServed.load(std::memory_order_acquire) < shotsRequested.load(std::memory_order_acquire);
  }
  void serveShots() {
    shotsServed.store(shotsRequested.load(std::memory_order_acquire), std::memory_order_release);
  }
};

struct FeedCalib {
  float su = 0.5617f, ou = 0.4998f;   // feed u = su * tangent x + ou
  float sv = -0.9998f, ov = 0.4997f;  // feed v = sv * tangent y + ov
  float latencyMs = 14;
  bool rightEye = true;
  bool loaded = false;
  std::string source = "fallback";

  // Reads $HOME/.config/tzokit/feed.cfg; a missing or implausible file keeps the defaults.
  void load();
  // The same from a given file (the start-up path above, or a test's).
  void loadFrom(const std::string& path);
};

}  // namespace tzo::vitrd

// The wearer's view for the web page: a thread of its own asks the runtime for the world as
// `vrsim ctl view` does (through the web bridge), renders both eyes side by side with the wearer's
// view renderer on a GPU context of its own and encodes the pair as a JPEG. Only the latest frame
// is kept: a viewer that asks gets the newest one, so a slow viewer sees fewer frames and nothing
// queues up for it. Frames are made only while someone has asked for one lately, and only when
// the world changed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vrsim {

struct WebBridge;

constexpr int kViewEyeWidth = 480;                    // each eye's picture; its height follows the display
constexpr uint64_t kViewFramePeriodNs = 33000000;     // at most about 30 frames a second
constexpr uint64_t kViewWantedForNs = 2000000000ull;  // how long one request keeps the renderer going

struct ViewFrame {
  uint64_t seq = 0;
  int width = 0, height = 0;
  std::string jpeg;
};

struct ViewStream {
  WebBridge* bridge = nullptr;
  std::mutex mutex;
  std::condition_variable changed;          // a new frame, or stopping
  std::shared_ptr<const ViewFrame> latest;  // guarded by mutex
  std::atomic<uint64_t> wantedUntilNs{0};
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> rendered{0};
  std::atomic<uint64_t> renderNs{0};     // the last frame's render and encode time
  std::atomic<uint32_t> fpsTimes100{0};  // frames made in the last second, x 100
  std::atomic<int> width{0}, height{0};  // of the last frame
  std::thread thread;
};

void startViewStream(ViewStream& v, WebBridge& bridge);
void stopViewStream(ViewStream& v);

// A web thread's side: the newest frame when it is newer than `after`, waiting up to `waitNs` for
// one; null when none came.
std::shared_ptr<const ViewFrame> awaitFrame(ViewStream& v, uint64_t after, uint64_t waitNs);

}  // namespace vrsim

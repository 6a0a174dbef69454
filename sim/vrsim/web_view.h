// The wearer's view for the web page: a thread of its own renders both eyes side by side from the
// world as the server loop last handed it over and encodes the pair as a JPEG. Only the latest
// frame is kept: a viewer that asks gets the newest one, so a slow viewer sees fewer frames and
// nothing queues up for it. Frames are made only while someone has asked for one lately.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_render.h"
#include "tracking.h"

namespace vrsim {

struct Runtime;

constexpr uint32_t kViewEyeWidth = 480, kViewEyeHeight = 360;
constexpr uint64_t kViewFramePeriodNs = 33000000;   // at most about 30 frames a second
constexpr uint64_t kViewWantedForNs = 2000000000ull;  // how long one request keeps the renderer going

// What the view shows, copied out of the runtime.
struct ViewScene {
  Motion head;
  v3 eyes[2];
  uint64_t startNs = 0;
  std::vector<CameraQuad> quads;

  bool operator==(const ViewScene&) const;
};

struct ViewFrame {
  uint64_t seq = 0;
  uint32_t width = 0, height = 0;
  std::string jpeg;
};

struct ViewStream {
  std::mutex mutex;
  std::condition_variable changed;  // a new scene or a new frame
  ViewScene scene;                  // guarded by mutex
  uint64_t sceneVersion = 0;        // guarded by mutex
  std::shared_ptr<const ViewFrame> latest;  // guarded by mutex
  std::atomic<uint64_t> wantedUntilNs{0};
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> rendered{0};
  std::atomic<uint64_t> renderNs{0};  // the last frame's render and encode time
  std::atomic<uint32_t> fpsTimes100{0};  // frames made in the last second, x 100
  std::thread thread;
};

void startViewStream(ViewStream& v);
void stopViewStream(ViewStream& v);

// The server loop's side: hands the world over when it changed and someone watches.
void publishView(const Runtime& rt, ViewStream& v);
bool viewWanted(const ViewStream& v, uint64_t nowNs);

// A web thread's side: the newest frame when it is newer than `after`, waiting up to `waitNs` for
// one; null when none came.
std::shared_ptr<const ViewFrame> awaitFrame(ViewStream& v, uint64_t after, uint64_t waitNs);

}  // namespace vrsim

// The capture thread and the render thread together, as ThreadSanitizer checks them: the render
// side toggles `wanted`, asks for shots, takes frames and reads what the status reads while the
// capture streams; and stopping finishes promptly whatever the capture is doing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "pose.h"
#include "room/feed.h"
#include "sim_camera.h"
#include "synthetic_camera.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// What the status file and line read of the capture.
std::string statusOf(FeedCapture& c) {
  std::string text = std::to_string(int(c.state.load())) + (c.attached.load() ? " attached " : " ");
  text +=
      std::to_string(c.delivered.load() + c.received.load() + c.attachedNs.load() + c.sessionStart.load());
  std::lock_guard<std::mutex> lock(c.mutex);
  return text + c.transport + c.error;
}

double secondsToFinish(FeedCapture& c) {
  uint64_t t = monoNowNs();
  c.finish();
  return double(monoNowNs() - t) / 1e9;
}

}  // namespace

TEST(CaptureThreads, TheRenderSideSteersAndTakesWhileTheCaptureStreams) {
  SyntheticCamera cam;
  ASSERT_TRUE(cam.start("/dev/test-threads", 64, 48, 200));
  FeedCapture c;
  c.minInterval = 2000000;
  c.start("/dev/test-threads", 4);
  std::mt19937 random(7);
  FeedFrame frame;
  uint64_t taken = 0;
  size_t statusBytes = 0;
  for (uint64_t end = monoNowNs() + 1500000000ull; monoNowNs() < end;) {
    switch (random() % 8) {
      case 0:
        c.wanted = !c.wanted.load();
        break;
      case 1:
        c.shotsRequested.fetch_add(1);
        break;
      case 2:
        c.minInterval = random() % 20000000;
        break;
      default:
        break;
    }
    if (c.take(frame)) {
      taken++;
      ASSERT_EQ(frame.pixels.size(), 16u * 12 * 4);
    }
    statusBytes += statusOf(c).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 4));
  }
  EXPECT_LT(secondsToFinish(c), 0.3);
  EXPECT_GT(taken, 10u);
  EXPECT_GT(statusBytes, 0u);
  EXPECT_EQ(simcam::openCameraDevices(), 0);
}

TEST(CaptureThreads, StopFinishesPromptlyInEveryState) {
  SyntheticCamera cam;
  ASSERT_TRUE(cam.start("/dev/test-stop", 64, 48, 200));
  struct Case {
    const char* name;
    std::function<void(FeedCapture&)> set;
    std::function<bool(FeedCapture&)> reached;
  } cases[] = {
      {"idle", [](FeedCapture&) {}, [](FeedCapture& c) { return c.state.load() == CaptureState::Idle; }},
      {"streaming over mmap", [](FeedCapture& c) { c.wanted = true; },
       [](FeedCapture& c) { return c.state.load() == CaptureState::Delivering; }},
      {"streaming over read()",
       [&](FeedCapture& c) {
         cam.device().noMmapStep = simcam::StepReqbufs;
         c.wanted = true;
       },
       [](FeedCapture& c) { return c.state.load() == CaptureState::Delivering; }},
      {"a shot on a stalled camera",
       [&](FeedCapture& c) {
         cam.stalled = true;
         c.shotsRequested = 1;
       },
       [](FeedCapture& c) { return c.attached.load(); }},
      {"waiting to retry after a failure",
       [&](FeedCapture& c) {
         cam.device().present = 0;
         c.wanted = true;
       },
       [](FeedCapture& c) { return c.state.load() == CaptureState::Failed; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FeedCapture c;
    k.set(c);
    c.start("/dev/test-stop", 4);
    EXPECT_TRUE(eventually(2000, [&] { return k.reached(c); }));
    EXPECT_LT(secondsToFinish(c), 0.3);
    EXPECT_FALSE(c.attached.load());
    EXPECT_EQ(simcam::openCameraDevices(), 0);
    cam.device().noMmapStep = simcam::StepNone;
    cam.device().present = 1;
    cam.stalled = false;
  }
}

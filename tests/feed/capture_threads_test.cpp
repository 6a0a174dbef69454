// The capture thread and the render thread together, as ThreadSanitizer checks them: the render
// side toggles `wanted`, asks for shots, takes frames and reads what the status reads while the
// capture streams; stopping finishes promptly whatever the capture is doing; and between sessions the
// capture sleeps until the render side changes what it wants.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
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

// The capture thread's voluntary context switches so far (each sleep it wakes from is one), found
// by its name among this process's threads; -1 when there is no such thread.
long captureThreadSwitches() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  long switches = -1;
  while (dirent* e = readdir(tasks)) {
    std::string task = std::string("/proc/self/task/") + e->d_name;
    std::string name;
    std::getline(std::ifstream(task + "/comm"), name);
    if (name != "vitrd-capture") continue;
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) switches = std::stol(line.substr(24));
  }
  closedir(tasks);
  return switches;
}

// How often the capture thread woke over `seconds` while `during` ran on this thread.
long wakeUpsOver(double seconds, const std::function<void()>& during = [] {}) {
  long before = captureThreadSwitches();
  uint64_t end = monoNowNs() + uint64_t(seconds * 1e9);
  while (monoNowNs() < end) {
    during();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return captureThreadSwitches() - before;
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
        c.setWanted(!c.wanted.load());
        break;
      case 1:
        c.requestShot();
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

// Between sessions the thread sleeps on the render side's signal: it stays asleep however often
// the render loop stores what it already stored, and a change takes effect at once.
TEST(CaptureThreads, BetweenSessionsTheCaptureWakesOnlyWhenSignalled) {
  SyntheticCamera cam;
  ASSERT_TRUE(cam.start("/dev/test-sleep", 64, 48, 200));
  struct Case {
    const char* name;
    std::function<void(FeedCapture&)> set;
    std::function<bool(FeedCapture&)> reached;
    std::function<void(FeedCapture&)> loop;  // what the render loop stores every 10 ms meanwhile
  } cases[] = {
      {"nothing wanted", [](FeedCapture&) {}, [](FeedCapture& c) { return c.state.load() == CaptureState::Idle; },
       [](FeedCapture& c) { c.setWanted(false); }},
      {"waiting to retry after a failure",
       [&](FeedCapture& c) {
         cam.device().present = 0;
         c.wanted = true;
       },
       [](FeedCapture& c) { return c.state.load() == CaptureState::Failed; },
       [](FeedCapture& c) { c.setWanted(true); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FeedCapture c;
    k.set(c);
    c.start("/dev/test-sleep", 4);
    ASSERT_TRUE(eventually(2000, [&] { return k.reached(c); }));
    ASSERT_GE(captureThreadSwitches(), 0) << "the capture thread is not found by its name";
    EXPECT_LE(wakeUpsOver(1.0, [&] { k.loop(c); }), 2) << "woke though nothing changed";
    EXPECT_EQ(c.sessions.load(), 0u);
    c.finish();
    cam.device().present = 1;
  }

  // A shot asked for is served at once, a second one too, and the thread goes back to sleep.
  FeedCapture c;
  c.start("/dev/test-sleep", 4);
  ASSERT_TRUE(eventually(2000, [&] { return c.state.load() == CaptureState::Idle; }));
  for (uint64_t shot = 1; shot <= 2; shot++) {
    uint64_t asked = monoNowNs();
    c.requestShot();
    ASSERT_TRUE(eventually(1000, [&] { return c.delivered.load() == shot && !c.attached.load(); }));
    EXPECT_LT(double(monoNowNs() - asked) / 1e9, 0.5);
    EXPECT_EQ(c.shotsServed.load(), shot);
    EXPECT_EQ(c.sessions.load(), shot);
    EXPECT_LE(wakeUpsOver(0.5), 2) << "asleep again after the shot";
  }
  // Streaming wanted starts a session at once, and clearing it ends the session.
  c.setWanted(true);
  EXPECT_TRUE(eventually(1000, [&] { return c.state.load() == CaptureState::Delivering; }));
  c.setWanted(false);
  EXPECT_TRUE(eventually(1000, [&] { return !c.attached.load(); }));
  EXPECT_LT(secondsToFinish(c), 0.3);
  EXPECT_EQ(simcam::openCameraDevices(), 0);
}

// The capture thread against the V4L2 emulation and a synthetic camera: one memory-mapped session
// call by call, the read() fallback for every refused mmap step, the failures and their messages,
// shots on a stalled camera, and a table of hostile devices that must leave no descriptor or
// mapping behind.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "pose.h"
#include "room/feed.h"
#include "sim_camera.h"
#include "synthetic_camera.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// error is a plain string shared with the capture thread, so it is copied while the mutex is held;
// the caller compares its own copy after the lock is gone.
std::string errorOf(FeedCapture& c) {
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.error;
}

std::string transportOf(FeedCapture& c) {
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.transport;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The tests pass longer message parts and use the result to prove that a line was
// printed exactly once.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Standard output captured for a scope. Google Test prints a failure's message on standard output,
// where the capture would swallow it: when the test has failed, what was captured is printed again
// as the capture ends, also when an ASSERT left the scope early (which also ends the capture, so
// the next one can start).
class StdoutCapture {
 public:
  StdoutCapture() { testing::internal::CaptureStdout(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() { text(); }
  // What was printed since the start; the capture ends at the first call.
  const std::string& text() {
    if (!capturing_) return text_;
    std::fflush(stdout);
    capturing_ = false;
    text_ = testing::internal::GetCapturedStdout();
    if (testing::Test::HasFailure()) std::printf("standard output while captured:\n%s", text_.c_str());
    return text_;
  }

 private:
  bool capturing_ = true;
  std::string text_;
};

// Each test gets a fresh camera and a fresh capture. The tests that loop over several cases leave
// c unstarted and make a local FeedCapture per case, so that counters, state and error begin anew
// while the camera is shared.
class Capture : public ::testing::Test {
 protected:
  SyntheticCamera cam;
  FeedCapture c;
  // Built from the test's name, so each test has a device of its own; the emulation's call log and
  // quirks are looked up by this path.
  std::string path;
  int fdsBefore = 0;
  int mapsBefore = 0;

  void SetUp() override {
    path = std::string("/dev/test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(cam.start(path, 64, 48));
    // The baselines are taken after the camera has started, so whatever the synthetic camera
    // itself holds is part of them and does not look like a leak of the capture.
    fdsBefore = openDescriptorCount();
    mapsBefore = mappingCount();
  }
  void TearDown() override {
    // The capture stops first, while its device still exists; the quirks and the camera go after
    // it. finish() has to bear being called here on a capture that a test already finished or
    // never started.
    c.finish();
    simcam::setCameraQuirks(path, {});
    cam.end();
  }

  // Everything a session took is given back once the capture is idle or stopped.
  void expectNothingLeft() {
    EXPECT_EQ(simcam::openCameraDevices(), 0);
    EXPECT_EQ(simcam::mappedCameraBuffers(), 0);
    // Compared with the baseline instead of zero, since the test process may hold mappings that
    // have nothing to do with the session; the two simcam counts above cover the camera alone and
    // must be zero.
    EXPECT_EQ(mappingCount(), mapsBefore);
    EXPECT_FALSE(c.attached.load());
    EXPECT_EQ(openDescriptorCount(), fdsBefore);
  }
};

// The log without the empty dequeues, which depend on timing.
std::vector<std::string> callsWithoutWaits(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& s : simcam::cameraCalls(path))
    if (s != "DQBUF -> EAGAIN") out.push_back(s);
  return out;
}

}  // namespace

TEST_F(Capture, OneShotIsOneMemoryMappedSessionCallByCall) {
  // Set before start(), so the thread finds the request waiting on its first look. wanted stays
  // false, which makes the shot the sole reason to open the device.
  c.shotsRequested = 1;
  c.start(path, 4);
  // Waiting for attached to drop as well shows that the session closes by itself after the shot,
  // before finish() could force it to.
  ASSERT_TRUE(eventually(3000, [&] { return c.shotsServed.load() == 1 && !c.attached.load(); }));
  c.finish();

  std::vector<std::string> calls = callsWithoutWaits(path);
  // Both buffers are mapped and queued before STREAMON, so the driver has somewhere to put frames
  // from the start.
  const std::vector<std::string> setUp = {"open",   "G_FMT",      "REQBUFS 2", "QUERYBUF 0", "mmap 0",
                                          "QBUF 0", "QUERYBUF 1", "mmap 1",    "QBUF 1",     "STREAMON"};
  // The order matters: REQBUFS 0 is refused with EBUSY while a buffer is still mapped, so both
  // munmap calls must come before it.
  const std::vector<std::string> tearDown = {"STREAMOFF", "munmap 0", "munmap 1", "REQBUFS 0", "close"};
  // At least 10 + 5 + 4 = 19 calls. This is an ASSERT because the iterator arithmetic below would
  // run outside the vector on a shorter log.
  ASSERT_GE(calls.size(), setUp.size() + tearDown.size() + 4);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(setUp.size())), setUp);
  EXPECT_EQ(std::vector<std::string>(calls.end() - long(tearDown.size()), calls.end()), tearDown);
  // Between them: each dequeued buffer goes back; the first is never kept, the second answers the shot.
  std::vector<std::string> middle(calls.begin() + long(setUp.size()), calls.end() - long(tearDown.size()));
  ASSERT_EQ(middle.size(), 4u);
  EXPECT_EQ(middle[0], "DQBUF");
  EXPECT_EQ(middle[2], "DQBUF");
  // The buffer index after "QBUF " is left out of the comparison, so the test does not depend on
  // which of the two buffers was filled.
  EXPECT_EQ(middle[1].substr(0, 5), "QBUF ");
  EXPECT_EQ(middle[3].substr(0, 5), "QBUF ");

  EXPECT_EQ(c.sessions.load(), 1u);
  // Two frames were dequeued and one was kept, which matches the two DQBUF and QBUF pairs in the
  // log.
  EXPECT_EQ(c.received.load(), 2u);
  EXPECT_EQ(c.delivered.load(), 1u);
  EXPECT_EQ(transportOf(c), "mmap x2");
  FeedFrame f;
  ASSERT_TRUE(c.take(f));
  // The kept size is the source divided by the decimation given to start(): 64 / 4 = 16 and 48 / 4
  // = 12.
  EXPECT_EQ(f.width, 16);
  EXPECT_EQ(f.height, 12);
  EXPECT_EQ(f.seq, 1u);
  // 9216 bytes, the size of the full RGB24 frame from the camera, not of the reduced copy.
  EXPECT_EQ(f.sourceBytes, 64u * 48 * 3);
  EXPECT_FALSE(c.take(f)) << "a frame is taken once";
  expectNothingLeft();
  EXPECT_EQ(openDescriptorCount(), fdsBefore);
}

TEST_F(Capture, EveryRefusedMmapStepFallsBackToReadAndFramesStillFlow) {
  const char* steps[] = {"REQBUFS", "QUERYBUF", "mmap", "QBUF", "STREAMON"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    FeedCapture capture;
    cam.device().noMmapStep = simcam::mmapStepNamed(step);
    StdoutCapture captured;
    capture.wanted = true;
    capture.minInterval = 0;
    capture.start(path, 4);
    bool flowed = eventually(3000, [&] { return capture.delivered.load() >= 3; });
    capture.wanted = false;
    EXPECT_TRUE(eventually(1000, [&] { return !capture.attached.load(); }));
    capture.finish();
    const std::string& out = captured.text();
    EXPECT_TRUE(flowed);
    EXPECT_EQ(count(out, std::string("feed mmap streaming failed (") + step + ": "), 1u) << out;
    EXPECT_EQ(count(out, "); using read()\n"), 1u) << out;
    EXPECT_EQ(count(out, "via read(), kept at 1/4, attached on demand\n"), 1u) << out;
    EXPECT_EQ(transportOf(capture), "read");
    EXPECT_EQ(capture.state.load(), CaptureState::Idle);
    EXPECT_EQ(simcam::openCameraDevices(), 0);
    EXPECT_EQ(simcam::mappedCameraBuffers(), 0);
  }
  EXPECT_EQ(mappingCount(), mapsBefore);
}

TEST_F(Capture, AFormatOtherThanRgb24FailsOnceAndIsRetriedLater) {
  cam.device().fourcc = v4l2_fourcc('Y', 'U', 'Y', 'V');
  StdoutCapture captured;
  c.wanted = true;
  c.start(path, 4);
  ASSERT_TRUE(eventually(2000, [&] { return c.state.load() == CaptureState::Failed; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  c.finish();
  const std::string& out = captured.text();
  EXPECT_EQ(errorOf(c), "unexpected feed format");
  EXPECT_EQ(
      out,
      "feed unavailable (unexpected feed format); retrying every 5 s, the room map keeps its last state\n");
  EXPECT_EQ(c.sessions.load(), 0u) << "a device of another format is not streamed from";
  EXPECT_EQ(simcam::cameraCalls(path), (std::vector<std::string>{"open", "G_FMT", "close"}))
      << "not retried at once";
  expectNothingLeft();
}

TEST_F(Capture, AShotOnAStalledCameraGivesUpAfterSevenTenthsOfASecondAndCountsAsServed) {
  cam.stalled = true;
  c.start(path, 4);
  uint64_t asked = monoNowNs();
  c.requestShot();
  ASSERT_TRUE(eventually(3000, [&] { return c.shotsServed.load() == 1; }));
  double waited = double(monoNowNs() - asked) / 1e9;
  EXPECT_GE(waited, 0.69);
  EXPECT_LT(waited, 1.5);
  ASSERT_TRUE(eventually(500, [&] { return !c.attached.load(); }));
  EXPECT_EQ(c.delivered.load(), 0u);
  EXPECT_TRUE(eventually(500, [&] { return c.state.load() == CaptureState::Idle; }))
      << "giving up on a shot is no failure";
  expectNothingLeft();
}

TEST_F(Capture, TwoIdenticalOpenFailuresPrintOnceAndTheFeedRecoversWhenTheCameraReturns) {
  cam.device().present = 0;
  StdoutCapture captured;
  c.wanted = true;
  c.start(path, 4);
  // Two attempts, 5 s apart.
  ASSERT_TRUE(eventually(2000, [&] { return c.state.load() == CaptureState::Failed; }));
  uint64_t first = monoNowNs();
  ASSERT_TRUE(eventually(7000, [&] {
    std::vector<std::string> calls = simcam::cameraCalls(path);
    return calls.size() >= 2;
  }));
  double apart = double(monoNowNs() - first) / 1e9;
  EXPECT_GE(apart, 4.8) << "retried before 5 s";
  cam.device().present = 1;
  EXPECT_TRUE(eventually(5500, [&] { return c.state.load() == CaptureState::Delivering; }));
  c.finish();
  const std::string& out = captured.text();
  std::string line = "feed unavailable (open " + path +
                     ": No such file or directory); retrying every 5 s, the room map keeps its last state\n";
  EXPECT_EQ(count(out, line), 1u) << out;
  EXPECT_EQ(count(out, "feed unavailable"), 1u) << out;
}

TEST_F(Capture, EndOfFileOrADeviceThatKeepsFailingIsAFailureWithItsBackOff) {
  struct Case {
    const char* name;
    uint32_t noMmap;
    const char* error;
  } cases[] = {
      {"read() at end of file", simcam::StepReqbufs, "feed read ended"},
      {"DQBUF failing", simcam::StepNone, "DQBUF: Broken pipe"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FeedCapture capture;
    cam.device().noMmapStep = k.noMmap;
    cam.device().eof = 1;
    simcam::clearCameraCalls(path);
    StdoutCapture captured;
    capture.wanted = true;
    capture.start(path, 4);
    EXPECT_TRUE(eventually(3000, [&] { return capture.state.load() == CaptureState::Failed; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uint64_t sessions = capture.sessions.load();
    capture.finish();
    const std::string& out = captured.text();
    EXPECT_EQ(errorOf(capture), k.error);
    EXPECT_EQ(count(out, std::string("feed unavailable (") + k.error + ")"), 1u) << out;
    EXPECT_EQ(sessions, 1u) << "the next attempt waits 5 s";
    EXPECT_EQ(simcam::openCameraDevices(), 0);
    EXPECT_EQ(simcam::mappedCameraBuffers(), 0);
    EXPECT_FALSE(capture.attached.load());
  }
}

// Devices that answer with values no camera should give: the capture neither trusts them with a
// copy or a mapping nor spins on them, and gives back everything it took.
TEST_F(Capture, HostileDevicesLeaveNoDescriptorOrMappingBehind) {
  struct Case {
    const char* name;
    simcam::CameraQuirks q;
    uint32_t noMmap;    // a refused step, to reach read()
    bool stalled;       // the camera sends nothing
    bool delivers;      // frames still reach the slot
    const char* error;  // the failure it ends in, "" for none
  };
  auto quirks = [](const std::function<void(simcam::CameraQuirks&)>& set) {
    simcam::CameraQuirks q;
    set(q);
    return q;
  };
  const Case cases[] = {
      {"width 0", quirks([](auto& q) { q.width = 0; }), 0, false, false,
       "implausible feed geometry 0x48, stride 192"},
      {"height below the decimation", quirks([](auto& q) { q.height = 3; }), 0, false, false,
       "implausible feed geometry 64x3, stride 192"},
      {"huge width", quirks([](auto& q) {
         q.width = 100000;
         q.stride = 0;
       }),
       0, false, false, "implausible feed geometry 100000x48, stride 300000"},
      {"width beyond the 32-bit product", quirks([](auto& q) {
         q.width = 0x60000000;
         q.height = 0x60000000;
       }),
       0, false, false, "implausible feed geometry 1610612736x1610612736, stride 192"},
      {"stride below width x 3", quirks([](auto& q) { q.stride = 100; }), 0, false, false,
       "implausible feed geometry 64x48, stride 100"},
      {"stride far too large", quirks([](auto& q) { q.stride = 1 << 20; }), 0, false, false,
       "implausible feed geometry 64x48, stride 1048576"},
      {"stride 0 means width x 3", quirks([](auto& q) { q.stride = 0; }), 0, false, true, ""},
      {"no buffers granted", quirks([](auto& q) { q.grantBuffers = 0; }), 0, false, true, ""},
      {"one buffer granted", quirks([](auto& q) { q.grantBuffers = 1; }), 0, false, true, ""},
      {"a thousand buffers granted", quirks([](auto& q) { q.grantBuffers = 1000; }), 0, false, true, ""},
      {"buffer shorter than a frame", quirks([](auto& q) { q.bufferLength = 100; }), 0, false, true, ""},
      {"buffer offset nowhere", quirks([](auto& q) { q.bufferOffset = 12345; }), 0, false, true, ""},
      {"bytesused short", quirks([](auto& q) { q.bytesused = 10; }), 0, false, false, ""},
      {"bytesused beyond the buffer", quirks([](auto& q) { q.bytesused = 1 << 30; }), 0, false, true, ""},
      {"index out of range", quirks([](auto& q) { q.index = 7; }), 0, false, false, ""},
      {"index far out of range", quirks([](auto& q) { q.index = 0xffffffff; }), 0, false, false, ""},
      {"error flag", quirks([](auto& q) { q.flags = V4L2_BUF_FLAG_ERROR; }), 0, false, false, ""},
      {"sequence always 0", quirks([](auto& q) { q.sequenceZero = true; }), 0, false, false, ""},
      {"poll fails while frames come", quirks([](auto& q) { q.pollErrno = EINVAL; }), 0, false, true, ""},
      {"poll fails", quirks([](auto& q) { q.pollErrno = EINVAL; }), 0, true, false, "poll: Invalid argument"},
      {"poll reports an error", quirks([](auto& q) { q.pollError = true; }), 0, true, false,
       "poll: the device reports an error"},
      {"poll always ready", quirks([](auto& q) { q.pollReady = true; }), 0, true, false,
       "poll: the device is readable but has no frame"},
      {"poll always ready for read()", quirks([](auto& q) { q.pollReady = true; }), simcam::StepReqbufs, true,
       false, "poll: the device is readable but has no frame"},
      {"read() gives part frames", quirks([](auto& q) { q.readBytes = 1000; }), simcam::StepReqbufs, false,
       false, ""},
      {"read() hands frames over in pieces", quirks([](auto& q) { q.readPiece = 1000; }), simcam::StepReqbufs,
       false, true, ""},
      {"read() gives more than half of each frame", quirks([](auto& q) { q.readBytes = 5000; }),
       simcam::StepReqbufs, false, false, ""},
      // Two first halves, or nine first ninths, add up to a frame's size exactly, yet come from as
      // many frames: never one frame.
      {"read() gives the first half of each frame", quirks([](auto& q) { q.readBytes = 4608; }),
       simcam::StepReqbufs, false, false, ""},
      {"read() gives the first ninth of each frame", quirks([](auto& q) { q.readBytes = 1024; }),
       simcam::StepReqbufs, false, false, ""},
      {"read() and poll fails", quirks([](auto& q) { q.pollErrno = ENOMEM; }), simcam::StepQbuf, true, false,
       "poll: Cannot allocate memory"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    simcam::setCameraQuirks(path, k.q);
    cam.device().noMmapStep = k.noMmap;
    cam.stalled = k.stalled;
    simcam::clearCameraCalls(path);
    StdoutCapture captured;
    {
      FeedCapture capture;
      capture.wanted = true;
      capture.minInterval = 0;
      capture.start(path, 4);
      std::string error = k.error;
      if (k.delivers) {
        EXPECT_TRUE(eventually(2000, [&] { return capture.delivered.load() >= 3; }));
      } else if (!error.empty()) {
        EXPECT_TRUE(eventually(2000, [&] { return capture.state.load() == CaptureState::Failed; }));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(capture.delivered.load(), 0u);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!error.empty()) {
        EXPECT_EQ(errorOf(capture), error);
      }
      capture.finish();
      EXPECT_FALSE(capture.attached.load());
    }
    captured.text();
    size_t dequeues = 0;
    for (const std::string& s : simcam::cameraCalls(path))
      dequeues += s.rfind("DQBUF", 0) == 0 || s == "read";
    // Waiting 50 ms at a time, or 5 ms between errors: a few hundred calls at most, never a spin.
    EXPECT_LT(dequeues, 400u);
    EXPECT_EQ(simcam::openCameraDevices(), 0);
    EXPECT_EQ(simcam::mappedCameraBuffers(), 0);
    EXPECT_EQ(openDescriptorCount(), fdsBefore);
    EXPECT_EQ(mappingCount(), mapsBefore);
  }
}

TEST_F(Capture, StreamingKeepsOneFrameAMinimumIntervalAndAShotTakesTheNextFrameAtOnce) {
  c.minInterval = 10000000000ull;  // 10 s
  c.wanted = true;
  c.start(path, 4);
  ASSERT_TRUE(eventually(2000, [&] { return c.delivered.load() == 1; }));
  EXPECT_TRUE(eventually(2000, [&] { return c.received.load() >= 20; }));
  EXPECT_EQ(c.delivered.load(), 1u) << "the rest of the stream waits for the interval";
  c.requestShot();
  EXPECT_TRUE(eventually(1000, [&] { return c.delivered.load() == 2 && !c.shotPending(); }));
  EXPECT_TRUE(c.attached.load()) << "still streaming";
  c.wanted = false;
  EXPECT_TRUE(eventually(1000, [&] { return !c.attached.load(); })) << "closed once nothing is wanted";
  c.finish();
  expectNothingLeft();
}

// With read() a session's first complete frame is dropped and the next answers the shot, whether
// the driver hands each frame over at once or in pieces; a frame gathered from pieces is one
// camera frame (the synthetic camera's red follows x plus the frame number, on every row alike).
TEST_F(Capture, AShotOverReadSkipsTheFirstFrameAndGathersOneFrameFromItsPieces) {
  cam.device().noMmapStep = simcam::StepReqbufs;
  // A read() that fails within a frame (every other frame's second piece, the rest of that frame
  // then lost) starts the gathering over: the next frame's pieces make the frame.
  struct Case {
    int64_t piece;
    int interrupt;
  } cases[] = {{-1, 0}, {1000, 0}, {1024, 0}, {4608, 0}, {9215, 0}, {1000, EINTR}, {4608, EAGAIN}};
  for (const Case& k : cases) {
    SCOPED_TRACE("pieces of " + std::to_string(k.piece) + (k.interrupt ? ", interrupted by " : "") +
                 (k.interrupt ? strerror(k.interrupt) : ""));
    simcam::CameraQuirks q;
    q.readPiece = k.piece;
    q.readInterrupt = k.interrupt;
    simcam::setCameraQuirks(path, q);
    StdoutCapture captured;
    FeedCapture capture;
    capture.shotsRequested = 1;
    capture.start(path, 4);
    ASSERT_TRUE(
        eventually(3000, [&] { return capture.shotsServed.load() == 1 && !capture.attached.load(); }));
    capture.finish();
    captured.text();
    EXPECT_EQ(transportOf(capture), "read");
    EXPECT_EQ(capture.received.load(), 2u);
    EXPECT_EQ(capture.delivered.load(), 1u);
    FeedFrame f;
    ASSERT_TRUE(capture.take(f));
    ASSERT_EQ(f.width, 16);
    ASSERT_EQ(f.height, 12);
    int wrong = 0;
    for (int y = 0; y < f.height; y++)
      for (int x = 0; x < f.width; x++) {
        const uint8_t* p = &f.pixels[size_t(y * f.width + x) * 4];
        // Rows 4y + 1 and 4y + 2 of the source, columns 4x to 4x + 3, averaged.
        wrong += p[0] != f.pixels[size_t(x) * 4] || p[1] != 4 * y + 1 || p[2] != 200;
      }
    EXPECT_EQ(wrong, 0);
  }
}

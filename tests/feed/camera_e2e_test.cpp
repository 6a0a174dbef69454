// vrsim's camera as a reader sees it through the V4L2 stand-in: frames of the test room from the
// tracked head's calibrated eye, the visible Steam overlays in front of it in their own colour,
// `vrsim ctl camera` with its faults, and the readers it lists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "feed_device.h"
#include "json.h"
#include "room_model.h"
#include "vrsim_harness.h"

namespace {

constexpr float kSu = 0.5617f, kOu = 0.4998f, kSv = -0.9998f, kOv = 0.4997f;

uint8_t srgbByte(float linear) {
  float c = std::clamp(linear, 0.0f, 1.0f);
  float s = c < 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
  return uint8_t(std::lround(s * 255));
}

// The camera's ray through pixel (x, y) of a w x h frame, for an eye looking along -z.
v3 rayOf(int x, int y, int w, int h) {
  return {((x + 0.5f) / float(w) - kOu) / kSu, ((y + 0.5f) / float(h) - kOv) / kSv, -1};
}

// One frame through read(), polling for it.
bool readFrame(int fd, std::vector<uint8_t>& frame) {
  for (int i = 0; i < 100; i++) {
    pollfd p{fd, POLLIN, 0};
    feedPoll(&p, 1, 50);
    ssize_t n = feedRead(fd, frame.data(), frame.size());
    if (n == ssize_t(frame.size())) return true;
  }
  return false;
}

// What G_FMT reports of an open device (a zero format when it fails).
v4l2_pix_format formatOf(int fd) {
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  EXPECT_EQ(feedIoctl(fd, VIDIOC_G_FMT, &fmt), 0);
  return fmt.fmt.pix;
}

JVal cameraState(const Vrsim& v, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {"camera"};
  args.insert(args.end(), options.begin(), options.end());
  CtlResult r = ctl(v, args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  JVal doc;
  std::string error;
  EXPECT_TRUE(readDocument(r.out, doc, error)) << r.out;
  return doc;
}

class VrsimCamera : public ::testing::Test {
 protected:
  Vrsim v;
  void SetUp() override {
    // A small camera and no overlay but one, square in the middle of the view.
    std::string dir = makeScratchDir();
    std::string scene = dir + "/scene.json";
    std::FILE* f = std::fopen(scene.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "{\"head\": {\"position\": [0.3, 1.5, 0.2]}, \"eyes\": {\"ipd\": 0.06}, \"dashboard\": true,"
        " \"camera\": {\"size\": [160, 120], \"hz\": 60, \"latency\": 5},"
        " \"steam\": {\"valve.steam.gamepadui.main\": {\"size\": [100, 100], \"at\": [0.33, 1.5, -1],"
        " \"width\": 0.2}}}",
        f);
    std::fclose(f);
    ASSERT_TRUE(startVrsim(v, dir, scene));
  }
  void TearDown() override { stopVrsim(v); }
};

}  // namespace

TEST_F(VrsimCamera, FilmsTheRoomFromTheCalibratedEyeWithTheSteamOverlayInFront) {
  int fd = feedOpen("/dev/video99", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  v4l2_pix_format fmt = formatOf(fd);
  EXPECT_EQ(fmt.width, 160u);
  EXPECT_EQ(fmt.height, 120u);
  EXPECT_EQ(fmt.pixelformat, uint32_t(V4L2_PIX_FMT_RGB24));
  std::vector<uint8_t> frame(160 * 120 * 3);
  ASSERT_TRUE(readFrame(fd, frame));

  // The right eye is 0.03 m right of the head: the overlay's centre (0.33, 1.5, -1) lies straight
  // ahead of it, 1.2 m away.
  const v3 eye{0.33f, 1.5f, 0.2f};
  int checked = 0;
  for (int y = 5; y < 120; y += 23)
    for (int x = 3; x < 160; x += 17) {
      v3 d = rayOf(x, y, 160, 120);
      // The overlay spans 0.2 m square at z = -1: |d.x|, |d.y| below 0.1 / 1.2 at unit depth.
      bool onOverlay = std::fabs(d.x) < 0.1f / 1.2f && std::fabs(d.y) < 0.1f / 1.2f;
      const uint8_t* px = &frame[(size_t(y) * 160 + x) * 3];
      if (std::fabs(std::fabs(d.x) - 0.1f / 1.2f) < 0.01f || std::fabs(std::fabs(d.y) - 0.1f / 1.2f) < 0.01f)
        continue;  // too close to the overlay's edge to call
      if (onOverlay) {
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[2], 255);
      } else {
        v3 c = roomBoxColour(eye - kRoomCentre, d);
        EXPECT_NEAR(px[0], srgbByte(c.x), 2) << x << "," << y;
        EXPECT_NEAR(px[1], srgbByte(c.y), 2) << x << "," << y;
        EXPECT_NEAR(px[2], srgbByte(c.z), 2) << x << "," << y;
      }
      checked++;
    }
  EXPECT_GT(checked, 30);
  ASSERT_EQ(frame[(size_t(60) * 160 + 80) * 3 + 1], 0) << "the overlay covers the middle";

  JVal state = cameraState(v);
  const JVal* readers = state.get("readers");
  ASSERT_TRUE(readers && readers->items.size() == 1);
  EXPECT_EQ(readers->items[0].get("streams")->text, "read");
  EXPECT_GE(readers->items[0].num("delivered", 0), 1);

  // Turned 90 degrees to the left, the eye sees the left wall and no overlay.
  ASSERT_EQ(ctl(v, {"head", "0.3", "1.5", "0.2", "90", "0", "0"}).exitCode, 0);
  // Yaw 90 maps the eye's x to -z and its -z to -x; the right eye sits 0.03 m toward -z.
  const v3 turnedEye{0.3f, 1.5f, 0.17f};
  int same = 0, total = 0;
  auto compare = [&] {
    same = total = 0;
    for (int y = 5; y < 120; y += 11)
      for (int x = 3; x < 160; x += 13, total++) {
        v3 t = rayOf(x, y, 160, 120);
        v3 c = roomBoxColour(turnedEye - kRoomCentre, {t.z, t.y, -t.x});
        const uint8_t* px = &frame[(size_t(y) * 160 + x) * 3];
        same += std::abs(px[0] - srgbByte(c.x)) <= 2 && std::abs(px[1] - srgbByte(c.y)) <= 2 &&
                std::abs(px[2] - srgbByte(c.z)) <= 2;
      }
  };
  // Frames filmed before the turn may still be on their way: read until one shows the turned
  // view, however loaded the machine; a camera that never turns fails at the deadline. A pixel
  // on an edge of the room's pattern may fall either way.
  for (long long deadline = monoMs() + 10000; monoMs() < deadline;) {
    ASSERT_TRUE(readFrame(fd, frame));
    compare();
    if (same >= total * 95 / 100) break;
  }
  EXPECT_GE(same, total * 95 / 100) << same << " of " << total;
  feedClose(fd);
  EXPECT_EQ(cameraState(v).get("readers")->items.size(), 0u) << "a closed device is no reader";
}

TEST_F(VrsimCamera, ControlSetsFaultsThatTheNextOpenSeesAndNormalUndoesThem) {
  JVal s = cameraState(v, {"--size", "64x48", "--stride", "200", "--hz", "15", "--latency", "30", "--format",
                           "YUYV", "--black", "--no-mmap", "QBUF"});
  EXPECT_EQ(s.get("size")->items[0].number, 64);
  EXPECT_EQ(s.num("stride", 0), 200);
  EXPECT_EQ(s.num("hz", 0), 15);
  EXPECT_EQ(s.num("latencyMs", 0), 30);
  EXPECT_EQ(s.get("format")->text, "YUYV");
  EXPECT_TRUE(s.get("faults")->get("black")->boolean);
  EXPECT_EQ(s.get("faults")->get("noMmap")->text, "QBUF");

  int fd = feedOpen("/dev/video99", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  v4l2_pix_format fmt = formatOf(fd);
  EXPECT_EQ(fmt.width, 64u);
  EXPECT_EQ(fmt.bytesperline, 200u);
  EXPECT_EQ(fmt.pixelformat, v4l2_fourcc('Y', 'U', 'Y', 'V'));
  std::vector<uint8_t> frame(200 * 48, 7);
  ASSERT_TRUE(readFrame(fd, frame));
  EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), 0) << "black";
  feedClose(fd);

  cameraState(v, {"--absent"});
  EXPECT_LT(feedOpen("/dev/video99", O_RDONLY), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_LT(feedOpen("/dev/video7", O_RDONLY), 0) << "no camera at another path";

  s = cameraState(v, {"--normal"});
  EXPECT_TRUE(s.get("present")->boolean);
  EXPECT_EQ(s.get("size")->items[0].number, 160);
  EXPECT_EQ(s.get("format")->text, "RGB3");
  EXPECT_FALSE(s.get("faults")->get("black")->boolean);
  EXPECT_EQ(s.get("faults")->get("noMmap")->text, "none");
  EXPECT_GE(s.num("opens", 0), 1);

  for (auto bad : std::vector<std::vector<std::string>>{{"camera", "--size", "4x4"},
                                                        {"camera", "--hz", "0"},
                                                        {"camera", "--bogus"},
                                                        {"camera", "--stride", "x"}}) {
    CtlResult r = ctl(v, bad);
    EXPECT_EQ(r.exitCode, 1) << bad[1];
    EXPECT_NE(r.err.find("camera"), std::string::npos) << r.err;
  }
}

TEST_F(VrsimCamera, ANewSizeEndsTheOpeningsOfTheOldOneAndTheNextOpeningHasIt) {
  int fd = feedOpen("/dev/video99", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> frame(160 * 120 * 3);
  ASSERT_TRUE(readFrame(fd, frame));
  cameraState(v, {"--size", "64x48"});
  int error = 0;
  for (int i = 0; i < 100 && error != ENODEV; i++) {
    pollfd p{fd, POLLIN, 0};
    feedPoll(&p, 1, 50);
    if (feedRead(fd, frame.data(), frame.size()) < 0) error = errno;
  }
  EXPECT_EQ(error, ENODEV) << "as after an unplug";
  feedClose(fd);
  fd = feedOpen("/dev/video99", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  v4l2_pix_format fmt = formatOf(fd);
  EXPECT_EQ(fmt.width, 64u);
  frame.resize(64 * 48 * 3);
  EXPECT_TRUE(readFrame(fd, frame));
  feedClose(fd);
}

namespace {

uint64_t monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

struct HeadJump {
  uint64_t sentNs, repliedNs;
  bool facing;  // the head faces the overlay after it
};

}  // namespace

// Each frame carries its exposure time, and it must show the head as it was then, also when the
// head jumps while the frame is being filmed: a full-size frame takes longer to film than the
// camera's latency, so it is filmed ahead of its exposure.
TEST_F(VrsimCamera, EveryFrameShowsTheHeadAtItsExposureTimeAcrossJumps) {
  ASSERT_EQ(ctl(v, {"camera", "--size", "1280x960", "--latency", "2", "--hz", "60"}).exitCode, 0);
  const uint32_t w = 1280, h = 960;
  int fd = feedOpen("/dev/video99", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  v4l2_requestbuffers req{};
  req.count = 2;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  ASSERT_EQ(feedIoctl(fd, VIDIOC_REQBUFS, &req), 0);
  std::vector<std::pair<uint8_t*, size_t>> maps;
  for (uint32_t i = 0; i < req.count; i++) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    ASSERT_EQ(feedIoctl(fd, VIDIOC_QUERYBUF, &b), 0);
    void* m = feedMmap(b.length, PROT_READ, MAP_SHARED, fd, b.m.offset);
    ASSERT_NE(m, MAP_FAILED);
    maps.push_back({static_cast<uint8_t*>(m), b.length});
    ASSERT_EQ(feedIoctl(fd, VIDIOC_QBUF, &b), 0);
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  ASSERT_EQ(feedIoctl(fd, VIDIOC_STREAMON, &type), 0);

  // The head jumps between facing the overlay (magenta in the middle of the frame) and turned away
  // from it, while the frames are taken with their time stamps.
  std::mutex mutex;
  std::vector<HeadJump> jumps;
  std::atomic<bool> done{false};
  std::thread jumper([&] {
    for (int i = 0; i < 40; i++) {
      bool facing = i % 2 == 1;
      uint64_t sent = monotonicNs();
      bool ok = ctl(v, {"head", "0.3", "1.5", "0.2", facing ? "0" : "90", "0", "0"}).exitCode == 0;
      uint64_t replied = monotonicNs();
      if (ok) {
        std::lock_guard<std::mutex> lock(mutex);
        jumps.push_back({sent, replied, facing});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(45 + 7 * (i % 5)));
    }
    done = true;
  });
  std::vector<std::pair<uint64_t, bool>> frames;  // exposure, magenta in the middle
  while (!done) {
    pollfd p{fd, POLLIN, 0};
    if (feedPoll(&p, 1, 50) <= 0) continue;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (feedIoctl(fd, VIDIOC_DQBUF, &b) != 0) continue;
    const uint8_t* px = maps[b.index].first + (size_t(h / 2) * w + w / 2) * 3;
    uint64_t exposure = uint64_t(b.timestamp.tv_sec) * 1000000000ull + uint64_t(b.timestamp.tv_usec) * 1000ull;
    frames.push_back({exposure, px[0] == 255 && px[1] == 0 && px[2] == 255});
    feedIoctl(fd, VIDIOC_QBUF, &b);
  }
  jumper.join();
  feedIoctl(fd, VIDIOC_STREAMOFF, &type);
  for (auto& [m, len] : maps) feedMunmap(m, len);
  feedClose(fd);

  // A frame exposed after a jump's reply and before the next jump was sent shows that jump's head;
  // one exposed while a command was on its way may show either.
  int judged = 0, wrong = 0;
  std::string detail;
  for (const auto& [exposure, magenta] : frames) {
    for (size_t i = 0; i < jumps.size(); i++) {
      uint64_t nextSent = i + 1 < jumps.size() ? jumps[i + 1].sentNs : UINT64_MAX;
      // Microsecond stamps: a margin of 1 us either side.
      if (exposure <= jumps[i].repliedNs + 1000 || exposure + 1000 >= nextSent) continue;
      judged++;
      if (magenta != jumps[i].facing) {
        wrong++;
        detail += ' ';
        detail += std::to_string((exposure - jumps[i].repliedNs) / 1000);
        detail += " us after jump ";
        detail += std::to_string(i);
        detail += ';';
      }
    }
  }
  ASSERT_GT(judged, 10) << "frames exposed between jumps, of " << frames.size();
  EXPECT_EQ(wrong, 0) << "of " << judged << " frames showed another head than their exposure's:" << detail;
}

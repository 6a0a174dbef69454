// The V4L2 emulation driven call by call, as a strict driver must answer: misuse gets EINVAL (or
// EBUSY, ENOTTY), an empty queue EAGAIN, buffers carry sequence numbers with the gaps of lost
// frames, bytesused and timestamps, and read() gives one frame per call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "feed_device.h"
#include "pose.h"
#include "sim_camera.h"
#include "synthetic_camera.h"

using namespace tzo;

namespace {

// Every request needs the capture type and mmap memory filled in. The tests build a new struct
// before a DQBUF because the driver writes its answer into it, and nothing from an earlier answer
// should carry over.
v4l2_buffer buffer(uint32_t index = 0) {
  v4l2_buffer b{};
  b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b.memory = V4L2_MEMORY_MMAP;
  b.index = index;
  return b;
}

// The driver writes the number it granted back into count, so a positive result is the grant, not
// the request: asking for 1 gives 2. A refusal comes back as a negative errno, which keeps both
// outcomes apart in one int.
int requestBuffers(int fd, uint32_t count, uint32_t memory = V4L2_MEMORY_MMAP) {
  v4l2_requestbuffers r{};
  r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  r.memory = memory;
  r.count = count;
  return feedIoctl(fd, VIDIOC_REQBUFS, &r) == 0 ? int(r.count) : -errno;
}

// Gives errno as a positive number, unlike requestBuffers(), and reads it only after a failure,
// since success leaves it unspecified.
int call(int fd, unsigned long request, void* arg) { return feedIoctl(fd, request, arg) == 0 ? 0 : errno; }

// Dequeues one buffer, waiting for it.
bool dequeue(int fd, v4l2_buffer& b) {
  // At most 200 rounds of up to 50 ms, so about ten seconds before giving up. The poll result is
  // ignored because DQBUF decides: EAGAIN means another round, any other error ends the wait at
  // once.
  for (int i = 0; i < 200; i++) {
    pollfd p{fd, POLLIN, 0};
    feedPoll(&p, 1, 50);
    b = buffer();
    if (feedIoctl(fd, VIDIOC_DQBUF, &b) == 0) return true;
    if (errno != EAGAIN) return false;
  }
  return false;
}

class Emulation : public ::testing::Test {
 protected:
  SyntheticCamera cam;
  std::string path = "/dev/test-emulation";
  int fd = -1;

  void SetUp() override {
    ASSERT_TRUE(cam.start(path, 32, 16, 200));
    // O_NONBLOCK is what makes an empty queue answer EAGAIN; the tests that expect it would
    // otherwise wait for a frame.
    fd = feedOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, so fd may still be negative. The descriptor has to be
    // closed before the count of open devices is checked below.
    if (fd >= 0) feedClose(fd);
    cam.end();
    EXPECT_EQ(simcam::openCameraDevices(), 0);
  }
};

}  // namespace

TEST_F(Emulation, ReportsItsFormatAndRefusesWhatItDoesNotKnow) {
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  ASSERT_EQ(call(fd, VIDIOC_G_FMT, &f), 0);
  EXPECT_EQ(f.fmt.pix.width, 32u);
  EXPECT_EQ(f.fmt.pix.height, 16u);
  // 32 pixels of 3 bytes, with no padding at the end of a row; 16 such rows make the 1536 bytes of
  // sizeimage.
  EXPECT_EQ(f.fmt.pix.bytesperline, 96u);
  EXPECT_EQ(f.fmt.pix.pixelformat, uint32_t(V4L2_PIX_FMT_RGB24));
  EXPECT_EQ(f.fmt.pix.sizeimage, 96u * 16);
  f.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  EXPECT_EQ(call(fd, VIDIOC_G_FMT, &f), EINVAL);
  v4l2_capability cap{};
  EXPECT_EQ(call(fd, VIDIOC_QUERYCAP, &cap), 0);
  EXPECT_TRUE(cap.device_caps & V4L2_CAP_STREAMING);
  v4l2_control ctrl{};
  EXPECT_EQ(call(fd, VIDIOC_G_CTRL, &ctrl), ENOTTY);
  EXPECT_EQ(call(fd, VIDIOC_G_FMT, nullptr), EFAULT);
  EXPECT_EQ(call(12345, VIDIOC_G_FMT, &f), EBADF);
  EXPECT_EQ(requestBuffers(fd, 2, V4L2_MEMORY_USERPTR), -EINVAL);
  EXPECT_LT(feedOpen("/dev/no-such-camera", O_RDONLY), 0);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(Emulation, BuffersMoveBetweenCallerAndDriverOnlyAsV4l2Allows) {
  EXPECT_EQ(requestBuffers(fd, 1), 2) << "grants at least two";
  EXPECT_EQ(requestBuffers(fd, 20), 8) << "and at most eight";
  ASSERT_EQ(requestBuffers(fd, 2), 2);
  v4l2_buffer b = buffer(2);
  EXPECT_EQ(call(fd, VIDIOC_QUERYBUF, &b), EINVAL) << "no buffer 2";
  b = buffer(0);
  EXPECT_EQ(call(fd, VIDIOC_DQBUF, &b), EINVAL) << "not streaming";
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;

  std::vector<void*> maps;
  for (uint32_t i = 0; i < 2; i++) {
    b = buffer(i);
    ASSERT_EQ(call(fd, VIDIOC_QUERYBUF, &b), 0);
    EXPECT_EQ(b.length, 96u * 16);
    // The offset from QUERYBUF must be passed on exactly, so one byte more is refused, and so is a
    // length far beyond the buffer.
    EXPECT_EQ(feedMmap(b.length, PROT_READ, MAP_SHARED, fd, off_t(b.m.offset) + 1), MAP_FAILED);
    EXPECT_EQ(feedMmap(b.length * 4096, PROT_READ, MAP_SHARED, fd, off_t(b.m.offset)), MAP_FAILED);
    void* m = feedMmap(b.length, PROT_READ, MAP_SHARED, fd, off_t(b.m.offset));
    ASSERT_NE(m, MAP_FAILED);
    maps.push_back(m);
    ASSERT_EQ(call(fd, VIDIOC_QBUF, &b), 0);
    EXPECT_EQ(call(fd, VIDIOC_QBUF, &b), EINVAL) << "already queued";
  }
  EXPECT_EQ(requestBuffers(fd, 0), -EBUSY) << "still mapped";
  char byte;
  EXPECT_EQ(feedRead(fd, &byte, 1), -1);
  EXPECT_EQ(errno, EBUSY) << "read() while streaming buffers exist";
  b = buffer();
  EXPECT_EQ(call(fd, VIDIOC_DQBUF, &b), EINVAL) << "not streaming yet";
  ASSERT_EQ(call(fd, VIDIOC_STREAMON, &type), 0);
  b = buffer();
  EXPECT_EQ(call(fd, VIDIOC_DQBUF, &b), EAGAIN) << "nothing filmed since STREAMON";

  uint64_t t0 = monoNowNs();
  ASSERT_TRUE(dequeue(fd, b));
  EXPECT_LT(b.index, 2u);
  EXPECT_EQ(b.bytesused, 96u * 16);
  EXPECT_TRUE(b.flags & V4L2_BUF_FLAG_MAPPED);
  EXPECT_TRUE(b.flags & V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC);
  uint64_t stamp = uint64_t(b.timestamp.tv_sec) * 1000000000ull + uint64_t(b.timestamp.tv_usec) * 1000;
  // The timestamp holds whole microseconds, so up to 999 ns were cut off, which the added 1000
  // makes up for. The 20 ms allow for a frame filmed shortly before t0 was taken.
  EXPECT_GE(stamp + 1000, t0 - 20000000);
  EXPECT_LE(stamp, monoNowNs());
  uint32_t first = b.sequence;
  const uint8_t* px = static_cast<const uint8_t*>(maps[b.index]);
  EXPECT_EQ(px[2], 200) << "the frame is in the mapped buffer";
  // Byte 96 starts row 1, and the green byte after it carries the row number.
  EXPECT_EQ(px[96 + 1], 1) << "row 1";
  // Remembered here because b is reused before this buffer is queued again.
  uint32_t held = b.index;

  // Keep one buffer: the other fills, then frames are lost until it comes back.
  v4l2_buffer other;
  ASSERT_TRUE(dequeue(fd, other));
  EXPECT_NE(other.index, held);
  EXPECT_GT(other.sequence, first);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  b = buffer();
  EXPECT_EQ(call(fd, VIDIOC_DQBUF, &b), EAGAIN) << "both buffers are the caller's";
  v4l2_buffer back = buffer(held);
  ASSERT_EQ(call(fd, VIDIOC_QBUF, &back), 0);
  ASSERT_TRUE(dequeue(fd, b));
  EXPECT_GT(b.sequence, other.sequence + 5) << "the frames no buffer took are counted";

  ASSERT_EQ(call(fd, VIDIOC_STREAMOFF, &type), 0);
  b = buffer(other.index);
  EXPECT_EQ(call(fd, VIDIOC_QBUF, &b), 0) << "STREAMOFF gives every buffer back";
  // The mappings must go first: the same request for 0 buffers got EBUSY above while they existed.
  for (void* m : maps) EXPECT_EQ(feedMunmap(m, 96 * 16), 0);
  EXPECT_EQ(requestBuffers(fd, 0), 0);
  EXPECT_EQ(simcam::mappedCameraBuffers(), 0);
}

TEST_F(Emulation, ReadGivesOneWholeFramePerCallAndNothingWhenNoneIsNew) {
  std::vector<uint8_t> buf(96 * 16 + 100, 0);
  EXPECT_EQ(feedRead(fd, buf.data(), buf.size()), -1);
  EXPECT_EQ(errno, EAGAIN);
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(feedPoll(&p, 1, 1000), 1);
  EXPECT_TRUE(p.revents & POLLIN);
  // With the camera stalled no new frame can arrive between the two reads, so the second must find
  // nothing. The pause lets a frame already under way land first.
  cam.stalled = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(feedRead(fd, buf.data(), buf.size()), 96 * 16) << "one frame, even with room for more";
  EXPECT_EQ(buf[2], 200);
  EXPECT_EQ(feedRead(fd, buf.data(), buf.size()), -1);
  EXPECT_EQ(errno, EAGAIN);
  cam.stalled = false;
  ASSERT_EQ(feedPoll(&p, 1, 1000), 1);
  cam.stalled = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(feedRead(fd, buf.data(), 10), 10) << "a short read takes part of a frame";
  EXPECT_EQ(feedRead(fd, buf.data(), buf.size()), -1) << "and the rest of that frame is gone";
  // The exclusion works both ways: a descriptor that has been read from gets no buffers, just as
  // one with buffers refuses read().
  EXPECT_EQ(requestBuffers(fd, 2), -EBUSY) << "no buffers while reading";
  cam.device().eof = 1;
  // End of file is a result of 0, distinct from the -1 with EAGAIN of a camera that merely has no
  // new frame.
  EXPECT_EQ(feedRead(fd, buf.data(), buf.size()), 0);
  cam.device().eof = 0;
  cam.device().present = 0;
  EXPECT_EQ(feedRead(fd, buf.data(), buf.size()), -1);
  EXPECT_EQ(errno, ENODEV) << "unplugged";
  // A timeout of 0 suffices because the error is already pending. poll() reports POLLERR even
  // though only POLLIN was asked for.
  ASSERT_EQ(feedPoll(&p, 1, 0), 1);
  EXPECT_TRUE(p.revents & POLLERR);
  cam.device().present = 1;
}

// DmaTarget on the sim backend: the memfd buffer and its layout, the read-back's row order, release,
// the ring and retirement.
#include "dma_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gl_support.h"
#include "sim_readback.h"

using namespace tzo;

namespace {

// The bytes of a target's buffer, as a reader of the descriptor sees them.
std::vector<unsigned char> bufferBytes(const DmaTarget& t) {
  // Sized by stride, not width, so any padding at the end of a row is included. pread takes its
  // own offset and leaves the descriptor's file position alone.
  std::vector<unsigned char> bytes(static_cast<size_t>(t.stride) * t.height);
  EXPECT_EQ(pread(t.fd, bytes.data(), bytes.size(), t.offset), static_cast<ssize_t>(bytes.size()));
  return bytes;
}

// F_GETFD fails on a closed descriptor. A number that has since been reused would count as open,
// so ask before anything else is opened.
bool descriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The caller owns the result and has to release or retire it. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
DmaTarget makeTarget(int w, int h) {
  DmaTarget t;
  EXPECT_TRUE(t.create(testGfx(), w, h));
  return t;
}

// Paints every pixel with its vUv in red and green.
void paintUv(const DmaTarget& t) {
  static Program p = helperProgram("in vec2 vUv;\nout vec4 c;\nvoid main() { c = vec4(vUv, 0.25, 1.0); }\n");
  glBindFramebuffer(GL_FRAMEBUFFER, t.fb);
  glViewport(0, 0, t.width, t.height);
  drawFullscreen(p);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST(DmaTargetCreate, BacksTheTargetWithASealedMemfdOfItsLayout) {
  DmaTarget t = makeTarget(8, 4);
  EXPECT_NE(t.bo, nullptr);
  EXPECT_GE(t.fd, 0);
  EXPECT_EQ(t.stride, 32u);
  EXPECT_EQ(t.offset, 0u);
  EXPECT_NE(t.rb, 0u);
  EXPECT_NE(t.fb, 0u);
  EXPECT_EQ(t.width, 8);
  EXPECT_EQ(t.height, 4);
  EXPECT_EQ(t.handle, 0u);
  struct stat st {};
  ASSERT_EQ(fstat(t.fd, &st), 0);
  EXPECT_EQ(st.st_size, 32 * 4);
  // The size is sealed both ways, so a process that has mapped the buffer cannot have it truncated
  // underneath it, and F_SEAL_SEAL stops further seals from being added. Writing must stay
  // possible, since every read-back fills this memory again.
  int seals = fcntl(t.fd, F_GET_SEALS);
  EXPECT_EQ(seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  EXPECT_EQ(seals & F_SEAL_WRITE, 0);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  releaseTarget(testGfx(), t, {});
}

TEST(DmaTargetCreate, AnImpossibleSizeFailsWithItsStep) {
  // One size for each way to fail: a zero side, a negative side and one above the 16384 limit.
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{40000, 4}}) {
    DmaTarget t;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(t.create(testGfx(), w, h));
    // The sim's own step: it allocates no GBM buffer.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "sim buffer size (1 to 16384 px a side)\n")
        << w << "x" << h;
    EXPECT_STREQ(t.failedStep, "sim buffer size (1 to 16384 px a side)");
    EXPECT_TRUE(isEmpty(t)) << "a failed creation leaves nothing to release";
  }
}

// GL counts rows from the bottom, and the copy must keep that order without a flip. For the first
// pixel of this 8 by 4 target, red is 0.5 / 8 * 255, about 16, and green 0.5 / 4 * 255, about 32,
// so memory row 0 holds the lowest v.
TEST(ReadBack, FramebufferRowZeroIsMemoryRowZero) {
  const int w = 8, h = 4;
  DmaTarget t = makeTarget(w, h);
  paintUv(t);
  ASSERT_TRUE(tzoSimReadBack(t.fd));
  std::vector<unsigned char> mem = bufferBytes(t);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fb);
  std::vector<unsigned char> fb = readBytes(w, h);
  EXPECT_EQ(mem, fb);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const unsigned char* px = &mem[y * t.stride + x * 4];
      // vUv of the pixel centre, as 8-bit unorm.
      EXPECT_NEAR(px[0], (x + 0.5) / w * 255, 0.6) << x << "," << y;
      EXPECT_NEAR(px[1], (y + 0.5) / h * 255, 0.6) << x << "," << y;
      EXPECT_NEAR(px[2], 64, 0.6);
      EXPECT_EQ(px[3], 255);
    }
  releaseTarget(testGfx(), t, {});
}

TEST(ReadBack, CopiesOnlyItsOwnTargetAndRestoresTheBindings) {
  DmaTarget a = makeTarget(4, 4), b = makeTarget(4, 4);
  paintUv(a);
  paintUv(b);
  ASSERT_TRUE(tzoSimReadBack(a.fd));
  // b has been painted too, but its memory is still 4 * 4 * 4 zero bytes: drawing alone does not
  // reach the memfd, only a read-back of that very target does.
  EXPECT_EQ(bufferBytes(b), std::vector<unsigned char>(64, 0));

  FloatTarget other = makeFloatTarget(2, 2);
  // Only the read binding is set here. The check of the draw binding below relies on
  // makeFloatTarget leaving its framebuffer bound for drawing.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, other.fb);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // A read-back that used this row length would place rows 12 bytes apart instead of 16, which the
  // comparison of b with a would catch.
  glPixelStorei(GL_PACK_ROW_LENGTH, 3);
  ASSERT_TRUE(tzoSimReadBack(b.fd));
  GLint readFb = 0, drawFb = 0, alignment = 0, rowLength = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ(readFb, static_cast<GLint>(other.fb));
  EXPECT_EQ(drawFb, static_cast<GLint>(other.fb));
  EXPECT_EQ(alignment, 1);
  EXPECT_EQ(rowLength, 3);
  // Back to GL's defaults, because later reads in this context would otherwise inherit the odd
  // packing.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  EXPECT_EQ(bufferBytes(b), bufferBytes(a));

  freeFloatTarget(other);
  releaseTarget(testGfx(), a, {});
  releaseTarget(testGfx(), b, {});
}

TEST(ReadBack, AnUnknownDescriptorIsRefusedSilently) {
  // An open descriptor that belongs to no target. It is opened before the release below, so it
  // cannot be given the stale number.
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  DmaTarget released = makeTarget(2, 2);
  int stale = released.fd;
  releaseTarget(testGfx(), released, {});
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(tzoSimReadBack(-1));
  EXPECT_FALSE(tzoSimReadBack(devNull));
  EXPECT_FALSE(tzoSimReadBack(stale));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  close(devNull);
}

TEST(ReleaseTarget, LeavesTheTargetEmptyAndItsDescriptorClosed) {
  DmaTarget t = makeTarget(4, 2);
  // Kept aside because the release resets the target's fields, and the old names are needed to
  // show that the objects are gone.
  int fd = t.fd;
  GLuint fb = t.fb, rb = t.rb;
  t.handle = 77;
  std::vector<uint64_t> unrefs;
  releaseTarget(testGfx(), t, [&](uint64_t h) {
    // SteamVR lets go first, while the memory still exists.
    EXPECT_NE(t.fb, 0u);
    EXPECT_TRUE(tzoSimReadBack(t.fd));
    unrefs.push_back(h);
  });
  EXPECT_EQ(unrefs, std::vector<uint64_t>{77});
  EXPECT_TRUE(isEmpty(t));
  EXPECT_EQ(t.fd, -1);
  EXPECT_FALSE(descriptorOpen(fd));
  EXPECT_FALSE(glIsFramebuffer(fb));
  EXPECT_FALSE(glIsRenderbuffer(rb));
  // Releasing an empty target again does nothing.
  releaseTarget(testGfx(), t, [&](uint64_t h) { unrefs.push_back(h); });
  EXPECT_EQ(unrefs.size(), 1u);
  EXPECT_TRUE(isEmpty(t));
}

std::array<DmaTarget, 3> makeRing(uint64_t firstHandle) {
  std::array<DmaTarget, 3> ring;
  for (int i = 0; i < 3; i++) {
    ring[i] = makeTarget(2, 2);
    ring[i].handle = firstHandle + i;
  }
  return ring;
}

TEST(Retirement, TwoGenerationsAreReleasedInOrderOnceTheirHalfSecondHasPassed) {
  const uint64_t t0 = 5'000'000'000;
  std::vector<Retired> retired;
  std::array<bool, 3> cleared = {true, true, true};

  std::array<DmaTarget, 3> ring = makeRing(1);
  std::array<int, 3> firstFds = {ring[0].fd, ring[1].fd, ring[2].fd};
  // Retiring moves the targets out of the ring and resets the cleared flags, so the memory that
  // takes their place gets its own first clear.
  retireRing(ring, cleared, retired, t0);
  for (const DmaTarget& t : ring) EXPECT_TRUE(isEmpty(t));
  EXPECT_EQ(cleared, (std::array<bool, 3>{false, false, false}));
  ASSERT_EQ(retired.size(), 3u);
  EXPECT_EQ(retired[0].expiresNs, t0 + 500'000'000);
  // Retiring releases nothing: the overlay may still be reading.
  for (int fd : firstFds) EXPECT_TRUE(tzoSimReadBack(fd));

  ring = makeRing(4);
  cleared = {true, true, true};
  // This generation expires at t0 + 700 ms, 200 ms after the first, so the two can be released
  // separately.
  retireRing(ring, cleared, retired, t0 + 200'000'000);
  ASSERT_EQ(retired.size(), 6u);

  std::vector<uint64_t> unrefs;
  auto unref = [&](uint64_t h) { unrefs.push_back(h); };
  releaseExpired(testGfx(), retired, t0 + 499'999'999, unref);
  EXPECT_TRUE(unrefs.empty());
  EXPECT_EQ(retired.size(), 6u);

  // The expiry time itself already counts as expired, whereas one nanosecond earlier nothing was
  // released. The first three leave in ring order and handle 4 moves to the front.
  releaseExpired(testGfx(), retired, t0 + 500'000'000, unref);
  EXPECT_EQ(unrefs, (std::vector<uint64_t>{1, 2, 3}));
  ASSERT_EQ(retired.size(), 3u);
  EXPECT_EQ(retired[0].target.handle, 4u);
  for (int fd : firstFds) EXPECT_FALSE(tzoSimReadBack(fd));
  EXPECT_TRUE(tzoSimReadBack(retired[0].target.fd));

  releaseExpired(testGfx(), retired, t0 + 700'000'000, unref);
  EXPECT_EQ(unrefs, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(retired.empty());
}

TEST(Retirement, OnlyTargetsWithMemoryAreRetiredAndTeardownTakesTheRestAtOnce) {
  std::vector<Retired> retired;
  std::array<bool, 3> cleared = {true, false, true};
  std::array<DmaTarget, 3> ring;
  ring[0] = makeTarget(2, 2);
  ring[2] = makeTarget(2, 2);
  // ring[1] was never created and must not take up an entry, so retired[1] is the target from
  // ring[2].
  retireRing(ring, cleared, retired, 1000);
  ASSERT_EQ(retired.size(), 2u);
  int fd = retired[1].target.fd;
  // No time is passed: teardown does not wait for the expiry.
  releaseAllRetired(testGfx(), retired, {});
  EXPECT_TRUE(retired.empty());
  EXPECT_FALSE(descriptorOpen(fd));
}

TEST(Ring, WriteAndSubmitIndicesCycleThroughThree) {
  // -1 means nothing has been submitted yet. Each advance submits the slot just written and moves
  // writing to the next, and the fourth row repeats the first to show the wrap.
  int writeIdx = 0, submitIdx = -1;
  const int expected[][2] = {{1, 0}, {2, 1}, {0, 2}, {1, 0}};
  for (const auto& e : expected) {
    advanceRing(writeIdx, submitIdx);
    EXPECT_EQ(writeIdx, e[0]);
    EXPECT_EQ(submitIdx, e[1]);
  }
}

TEST(Ring, AFreshTargetIsClearedWholeOnceThenLeftToTheFrame) {
  const int w = 6, h = 4;
  DmaTarget t = makeTarget(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fb);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // A deliberately wrong viewport, so the full size read back below must come from
  // beginRingTarget.
  glViewport(0, 0, 1, 1);

  // A target already cleared keeps what the last frame left.
  bool cleared = true;
  beginRingTarget(t, cleared);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, w, h}));
  GLfloat clearColour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  EXPECT_EQ(std::vector<GLfloat>(clearColour, clearColour + 4), (std::vector<GLfloat>{0, 0, 0, 0}));
  ASSERT_TRUE(tzoSimReadBack(t.fd));
  EXPECT_EQ(bufferBytes(t)[0], 255);

  // Not yet cleared: the whole target, even with a scissor box left over from another pass.
  glEnable(GL_SCISSOR_TEST);
  // glClear obeys the scissor box but not the viewport, so with this test left enabled only one
  // pixel would be cleared.
  glScissor(0, 0, 1, 1);
  cleared = false;
  beginRingTarget(t, cleared);
  // The flag is set by the call itself, so the next pass over this target keeps its contents.
  EXPECT_TRUE(cleared);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  ASSERT_TRUE(tzoSimReadBack(t.fd));
  EXPECT_EQ(bufferBytes(t), std::vector<unsigned char>(w * h * 4, 0));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  releaseTarget(testGfx(), t, {});
}

}  // namespace

// process: which source rows and columns each output pixel averages for every decimation, the
// luminance, black frames, and the frame slot's hand-over by swapping buffers.
#include <gtest/gtest.h>

#include <vector>

#include "room/feed.h"

using namespace tzo::vitrd;

namespace {

// A frame whose pixel (x, y) is R = x, G = y, B = 40 + (x + y) % 7 (all below 256 here).
std::vector<uint8_t> gradient(uint32_t w, uint32_t h, uint32_t stride) {
  std::vector<uint8_t> f(size_t(stride) * h, 0xee);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      uint8_t* p = &f[size_t(y) * stride + size_t(x) * 3];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t(40 + (x + y) % 7);
    }
  return f;
}

void configure(FeedCapture& c, uint32_t w, uint32_t h, uint32_t stride, int n) {
  c.width = w;
  c.height = h;
  c.stride = stride;
  c.keep = n;
}

}  // namespace

TEST(FeedProcess, EachOutputPixelAveragesNPixelsOfTheRowsOfItsDecimation) {
  struct Case {
    int n;
    uint32_t w, h;
    std::vector<uint32_t> rows;  // the rows of each block that are averaged
  } cases[] = {
      {1, 9, 7, {0}},      {2, 10, 8, {0, 1}},  {3, 12, 9, {0, 1}},
      {4, 16, 12, {1, 2}}, {5, 20, 15, {1, 2}}, {4, 19, 13, {1, 2}},  // odd width and height: the rest is cut
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("n = " + std::to_string(k.n) + ", " + std::to_string(k.w) + " x " + std::to_string(k.h));
    FeedCapture c;
    uint32_t stride = k.w * 3 + 5;  // padded lines
    configure(c, k.w, k.h, stride, k.n);
    std::vector<uint8_t> frame = gradient(k.w, k.h, stride);
    ASSERT_TRUE(c.process(frame.data(), frame.size(), 77));
    FeedFrame f;
    ASSERT_TRUE(c.take(f));
    uint32_t ow = k.w / uint32_t(k.n), oh = k.h / uint32_t(k.n);
    ASSERT_EQ(f.width, int(ow));
    ASSERT_EQ(f.height, int(oh));
    ASSERT_EQ(f.pixels.size(), size_t(ow) * oh * 4);
    for (uint32_t y = 0; y < oh; y++)
      for (uint32_t x = 0; x < ow; x++) {
        uint32_t sum[3] = {0, 0, 0}, added = 0;
        for (uint32_t r : k.rows)
          for (uint32_t i = 0; i < uint32_t(k.n); i++, added++) {
            uint32_t sx = x * k.n + i, sy = y * k.n + r;
            sum[0] += sx;
            sum[1] += sy;
            sum[2] += 40 + (sx + sy) % 7;
          }
        const uint8_t* p = &f.pixels[(size_t(y) * ow + x) * 4];
        ASSERT_EQ(p[0], sum[0] / added) << x << "," << y;
        ASSERT_EQ(p[1], sum[1] / added) << x << "," << y;
        ASSERT_EQ(p[2], sum[2] / added) << x << "," << y;
        ASSERT_EQ(p[3], 255);
      }
  }
}

TEST(FeedProcess, AFullSizeFeedAtFourBecomesQuarterSizeFromRowsOneAndTwo) {
  FeedCapture c;
  configure(c, 1280, 960, 1280 * 3, 4);
  std::vector<uint8_t> frame(1280u * 960 * 3, 0);
  // Only rows 1 and 2 of every block are lit: 100 and 200 in red.
  for (uint32_t y = 0; y < 960; y++)
    for (uint32_t x = 0; x < 1280; x++)
      frame[(size_t(y) * 1280 + x) * 3] = y % 4 == 1 ? 100 : y % 4 == 2 ? 200 : 0;
  ASSERT_TRUE(c.process(frame.data(), frame.size(), 5));
  FeedFrame f;
  ASSERT_TRUE(c.take(f));
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 240);
  EXPECT_EQ(f.pixels[0], 150);
  EXPECT_EQ(f.pixels[(size_t(239) * 320 + 319) * 4], 150);
  EXPECT_EQ(f.sourceBytes, 1280u * 960 * 3);
  EXPECT_EQ(f.captureNs, 5u);
  // Luminance of the sampled pixels: red 150 of 255.
  EXPECT_NEAR(f.luminance, 0.2126 * 150 / 255, 1e-4);
}

TEST(FeedProcess, ABlackFrameIsNeverHandedOver) {
  FeedCapture c;
  configure(c, 64, 48, 192, 4);
  std::vector<uint8_t> frame(192u * 48, 0);
  EXPECT_FALSE(c.process(frame.data(), frame.size(), 1));
  FeedFrame f;
  EXPECT_FALSE(c.take(f));
  EXPECT_EQ(c.delivered.load(), 0u);
  frame[192] = 8;  // one dim sampled pixel is enough: row 1 of the first block averages to 1
  EXPECT_TRUE(c.process(frame.data(), frame.size(), 2));
}

TEST(FeedProcess, FramesCrossBySwappingBuffersAndAReturnedBufferOfAnySizeIsResizedFirst) {
  FeedCapture c;
  configure(c, 64, 48, 192, 4);
  std::vector<uint8_t> frame = gradient(64, 48, 192);
  FeedFrame mine;
  mine.pixels.assign(3, 9);  // the consumer's own buffer, far too small
  for (uint64_t i = 1; i <= 4; i++) {
    ASSERT_TRUE(c.process(frame.data(), frame.size(), i));
    const uint8_t* handed = c.latest.pixels.data();
    ASSERT_TRUE(c.take(mine));
    EXPECT_EQ(mine.pixels.data(), handed) << "no copy";
    EXPECT_EQ(mine.seq, i);
    ASSERT_EQ(mine.pixels.size(), 16u * 12 * 4);
    EXPECT_EQ(mine.pixels[4], 5);  // R of output pixel 1: columns 4..7 average 5
    EXPECT_FALSE(c.take(mine)) << "nothing new";
    if (i == 2) mine.pixels.resize(1);  // the consumer shrinks its buffer meanwhile
  }
  EXPECT_EQ(c.delivered.load(), 4u);
  // Two frames handed over between takes: the newer one is taken, once.
  ASSERT_TRUE(c.process(frame.data(), frame.size(), 5));
  ASSERT_TRUE(c.process(frame.data(), frame.size(), 6));
  ASSERT_TRUE(c.take(mine));
  EXPECT_EQ(mine.seq, 6u);
  EXPECT_EQ(mine.captureNs, 6u);
  EXPECT_FALSE(c.take(mine)) << "nothing new";
}

TEST(FeedProcess, AFrameShorterThanItsGeometryIsRefused) {
  FeedCapture c;
  configure(c, 64, 48, 192, 4);
  std::vector<uint8_t> frame = gradient(64, 48, 192);
  EXPECT_FALSE(c.process(frame.data(), frame.size() - 1, 1));
}

// GpuTimer on llvmpipe: a ring of four queries read back later, the first value taken as is and
// later ones smoothed, a ring whose slots are all pending starts nothing, and no timer queries
// make it a no-op.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include "gfx.h"
#include "process/gpu_timer.h"

namespace {

struct GpuTimerTest : ::testing::Test {
  Gfx gfx;
  void SetUp() override { ASSERT_TRUE(gfx.init()); }
  void TearDown() override { gfx.teardown(); }

  // A little GPU work between start and stop.
  void measure(GpuTimer& t) {
    t.start();
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    for (int i = 0; i < 4; i++) glClear(GL_COLOR_BUFFER_BIT);
    t.stop();
    glFinish();
  }
};

TEST_F(GpuTimerTest, FirstValueIsTakenAsIsLaterOnesAreSmoothed) {
  if (!gfx.timerQueries) GTEST_SKIP() << "no timer queries on this driver";
  GpuTimer t;
  t.create(&gfx);
  t.keepSamples = true;
  measure(t);
  EXPECT_FALSE(t.active);
  EXPECT_EQ(t.index, 1);
  t.collect();
  ASSERT_TRUE(t.hasValue);
  EXPECT_GE(t.last, 0.0f);
  EXPECT_EQ(t.smoothed, t.last);
  float first = t.last;
  measure(t);
  t.collect();
  ASSERT_EQ(t.samples.size(), 2u);
  EXPECT_FLOAT_EQ(t.smoothed, first + 0.1f * (t.last - first));
  t.release();
}

TEST_F(GpuTimerTest, PendingSlotsAreNotReusedUntilCollected) {
  if (!gfx.timerQueries) GTEST_SKIP() << "no timer queries on this driver";
  GpuTimer t;
  t.create(&gfx);
  for (int i = 0; i < 4; i++) measure(t);
  EXPECT_EQ(t.index, 0);
  t.start();
  EXPECT_FALSE(t.active) << "slot 0 still holds an unread result";
  t.collect();
  for (bool p : t.pending) EXPECT_FALSE(p);
  t.start();
  EXPECT_TRUE(t.active);
  t.stop();
  t.release();
}

TEST_F(GpuTimerTest, WithoutTimerQueriesNothingHappens) {
  gfx.timerQueries = false;
  GpuTimer t;
  t.create(&gfx);
  measure(t);
  t.collect();
  EXPECT_FALSE(t.hasValue);
  EXPECT_EQ(t.queries[0], 0u);
  EXPECT_EQ(t.index, 0);
}

}  // namespace

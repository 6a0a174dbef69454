// GpuTimer on llvmpipe: a ring of four queries read back later, the first value taken as is and
// later ones smoothed, a ring whose slots are all pending starts nothing, no timer queries make it
// a no-op; a result that cannot be a duration never reaches the values; only one time-elapsed query
// is active at a time, and a timer never ends a query that is not its own.
#include <GLES3/gl3.h>
// After gl3.h, which defines what the extension header builds on.
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include "gfx.h"
#include "pose.h"
#include "gpu/gpu_timer.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// What the fake result reader hands out in place of the driver's result.
GLuint64 g_fakeNs = 0;
void GL_APIENTRY fakeResult(GLuint, GLenum, GLuint64* ns) { *ns = g_fakeNs; }

struct GpuTimerTest : ::testing::Test {
  Gfx gfx;
  GLuint rb = 0, fb = 0;

  void SetUp() override {
    ASSERT_TRUE(gfx.init());
    // Something to draw into: framebuffer 0 of a surfaceless context has no pixels.
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    // As the daemon's room map does at start-up: the context's first work, outside any query.
    clearTarget();
    glFinish();
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);
    gfx.teardown();
  }

  void clearTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    for (int i = 0; i < 4; i++) glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // A little GPU work between start and stop.
  void measure(GpuTimer& t) {
    t.start();
    clearTarget();
    t.stop();
    glFinish();
  }
  GLuint currentQuery() {
    GLint q = 0;
    glGetQueryiv(GL_TIME_ELAPSED_EXT, GL_CURRENT_QUERY, &q);
    return GLuint(q);
  }
};

TEST_F(GpuTimerTest, FirstValueIsTakenAsIsLaterOnesAreSmoothed) {
  if (!gfx.timerQueries) GTEST_SKIP() << "no timer queries on this driver";
  GpuTimer t;
  t.create(&gfx);
  t.keepSamples = true;
  uint64_t began = monoNowNs();
  measure(t);
  EXPECT_FALSE(t.active);
  EXPECT_EQ(t.index, 1);
  t.collect();
  ASSERT_TRUE(t.hasValue);
  EXPECT_GT(t.last, 0.0f);
  EXPECT_LT(t.last, float(double(monoNowNs() - began) / 1e6)) << "longer than the wall time";
  EXPECT_EQ(t.smoothed, t.last);
  float first = t.last;
  measure(t);
  t.collect();
  ASSERT_EQ(t.samples.size(), 2u);
  EXPECT_FLOAT_EQ(t.smoothed, first + 0.1f * (t.last - first));
  EXPECT_EQ(t.dropped, 0u);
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

// A driver that loses a query's start reports the end's timestamp (ns since boot) as the duration.
TEST_F(GpuTimerTest, AResultLongerThanTheWallTimeIsDroppedAndReportedOnce) {
  if (!gfx.timerQueries) GTEST_SKIP() << "no timer queries on this driver";
  GpuTimer t;
  t.create(&gfx, "render");
  t.keepSamples = true;
  gfx.getQueryObjectui64 = fakeResult;

  testing::internal::CaptureStdout();
  for (GLuint64 bogus : {GLuint64(monoNowNs()), GLuint64(10'000'000'000ull)}) {
    g_fakeNs = bogus;
    measure(t);
    t.collect();
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(t.dropped, 2u);
  EXPECT_FALSE(t.hasValue);
  EXPECT_EQ(t.last, 0.0f);
  EXPECT_EQ(t.smoothed, 0.0f);
  EXPECT_TRUE(t.samples.empty());
  for (bool p : t.pending) EXPECT_FALSE(p) << "a dropped result still frees its slot";
  EXPECT_EQ(out.find("render timer: dropped a result of "), 0u) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line for the first, silence after:\n" << out;

  // The next real duration is the first value, untouched by what was dropped.
  g_fakeNs = 50'000;
  measure(t);
  t.collect();
  ASSERT_TRUE(t.hasValue);
  EXPECT_FLOAT_EQ(t.last, 0.05f);
  EXPECT_FLOAT_EQ(t.smoothed, 0.05f);
  EXPECT_EQ(t.samples.size(), 1u);
  t.release();
}

TEST_F(GpuTimerTest, WhileOneTimerMeasuresTheOtherStartsNothing) {
  if (!gfx.timerQueries) GTEST_SKIP() << "no timer queries on this driver";
  GpuTimer room, render;
  room.create(&gfx, "room");
  render.create(&gfx, "render");
  uint64_t began = monoNowNs();
  room.start();
  ASSERT_TRUE(room.active);
  render.start();  // would fail in GL and leave the room's query for render.stop to end
  EXPECT_FALSE(render.active);
  clearTarget();
  render.stop();
  EXPECT_EQ(currentQuery(), room.queries[0]) << "the room's query is still open";
  room.stop();
  glFinish();
  EXPECT_EQ(currentQuery(), 0u);
  room.collect();
  render.collect();
  ASSERT_TRUE(room.hasValue);
  EXPECT_LT(room.last, float(double(monoNowNs() - began) / 1e6));
  EXPECT_FALSE(render.hasValue);
  EXPECT_EQ(render.index, 0);
  for (bool p : render.pending) EXPECT_FALSE(p);
  room.release();
  render.release();
}

// Queries that are not a timer's own: one already open when it starts, one that replaced its own.
TEST_F(GpuTimerTest, ATimerNeverEndsAQueryThatIsNotItsOwn) {
  if (!gfx.timerQueries) GTEST_SKIP() << "no timer queries on this driver";
  GLuint foreign = 0;
  glGenQueries(1, &foreign);
  struct Case {
    const char* name;
    bool openBeforeStart;  // else ended and replaced between start and stop
  };
  for (Case c : {Case{"open before start", true}, Case{"replaced while measuring", false}}) {
    SCOPED_TRACE(c.name);
    GpuTimer t;
    t.create(&gfx);
    if (c.openBeforeStart) {
      glBeginQuery(GL_TIME_ELAPSED_EXT, foreign);
      t.start();
      EXPECT_FALSE(t.active);
    } else {
      t.start();
      ASSERT_TRUE(t.active);
      glEndQuery(GL_TIME_ELAPSED_EXT);
      glBeginQuery(GL_TIME_ELAPSED_EXT, foreign);
    }
    clearTarget();
    t.stop();
    EXPECT_FALSE(t.active);
    EXPECT_EQ(currentQuery(), foreign) << "the foreign query is still open";
    glEndQuery(GL_TIME_ELAPSED_EXT);
    glFinish();
    t.collect();
    EXPECT_FALSE(t.hasValue);
    EXPECT_EQ(t.index, 0);
    for (bool p : t.pending) EXPECT_FALSE(p);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    t.release();
  }
  glDeleteQueries(1, &foreign);
}

}  // namespace

// The render and room timers driven as the main loop drives them, on llvmpipe through the sim
// backend: a room pass measured by the room timer and collected on the next iteration, then a frame
// measured by the render timer into each surface's ring target, glFinish, collection, and the
// submission of every target (which in the sim reads the target back). Between frames the layer
// spec adds and removes surfaces, whose targets are created, retired and released. Every pass must
// yield a duration that fits in the wall time around it; none may be dropped.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dma_target.h"
#include "gfx.h"
#include "pose.h"
#include "gpu/gpu_timer.h"
#include "sim_readback.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

struct Ring {
  std::array<DmaTarget, 3> targets;
  std::array<bool, 3> cleared{};
  int writeIdx = 0;
  int submitIdx = -1;
};

struct TimerLoop : ::testing::Test {
  Gfx gfx;
  GpuTimer render, room;
  GLuint roomTex = 0, roomFb = 0;
  std::map<std::string, std::unique_ptr<Ring>> surfaces;
  std::vector<Retired> retired;
  uint64_t clockNs = 0;             // the loop's time, advanced by a frame interval per iteration
  std::vector<double> frameWallMs;  // from before the render timer's start to after its collection

  void SetUp() override {
    ASSERT_TRUE(gfx.init());
    if (!gfx.timerQueries) GTEST_SKIP() << "no timer queries on this driver";
    glGenTextures(1, &roomTex);
    glBindTexture(GL_TEXTURE_2D, roomTex);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 128, 64);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &roomFb);
    glBindFramebuffer(GL_FRAMEBUFFER, roomFb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, roomTex, 0);
    // Start-up clears the room map before any timer runs.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    render.create(&gfx, "render");
    room.create(&gfx, "room");
    render.keepSamples = room.keepSamples = true;
    clockNs = monoNowNs();
  }
  void TearDown() override {
    if (!gfx.context) return;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (auto& [name, ring] : surfaces)
      for (DmaTarget& t : ring->targets) releaseTarget(gfx, t, {});
    releaseAllRetired(gfx, retired, {});
    glDeleteFramebuffers(1, &roomFb);
    glDeleteTextures(1, &roomTex);
    render.release();
    room.release();
    gfx.teardown();
  }

  // The spec now names `names`: new surfaces get an empty ring, the others retire theirs.
  void applySpec(const std::vector<std::string>& names) {
    for (auto it = surfaces.begin(); it != surfaces.end();) {
      bool named = false;
      for (const std::string& n : names) named |= n == it->first;
      if (named) {
        ++it;
        continue;
      }
      retireRing(it->second->targets, it->second->cleared, retired, clockNs);
      it = surfaces.erase(it);
    }
    for (const std::string& n : names)
      if (!surfaces.count(n)) surfaces[n] = std::make_unique<Ring>();
  }

  // One room update: a pass into the room map, measured by the room timer.
  void roomPass() {
    room.start();
    glBindFramebuffer(GL_FRAMEBUFFER, roomFb);
    glViewport(0, 0, 128, 64);
    glClearColor(0.2f, 0.3f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    room.stop();
    glFlush();
  }

  // One loop iteration: retired targets, the room timer's collection, then a frame of every
  // surface (two views each) and its submission.
  void iteration(bool withRoomPass) {
    clockNs += 14'000'000;
    releaseExpired(gfx, retired, clockNs, {});
    if (withRoomPass) roomPass();
    room.collect();

    std::vector<Ring*> list;
    for (auto& [name, ring] : surfaces) {
      bool ok = true;
      for (DmaTarget& t : ring->targets)
        if (!t.bo) ok &= t.create(gfx, 96, 27);
      ASSERT_TRUE(ok);
      list.push_back(ring.get());
    }
    if (list.empty()) return;
    uint64_t began = monoNowNs();
    render.start();
    for (Ring* r : list) {
      beginRingTarget(r->targets[size_t(r->writeIdx)], r->cleared[size_t(r->writeIdx)]);
      glEnable(GL_SCISSOR_TEST);
      for (int view = 0; view < 2; view++) {
        glScissor(view * 48, 0, 48, 27);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      glDisable(GL_SCISSOR_TEST);
      advanceRing(r->writeIdx, r->submitIdx);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    render.stop();
    glFinish();
    render.collect();
    frameWallMs.push_back(double(monoNowNs() - began) / 1e6);
    for (Ring* r : list) ASSERT_TRUE(tzoSimReadBack(r->targets[size_t(r->submitIdx)].fd));
  }
};

// Each line: the surfaces the spec names, then how many loop iterations follow it.
TEST_F(TimerLoop, EveryPassIsMeasuredAcrossSpecApplicationsAndRemovals) {
  struct Step {
    std::vector<std::string> names;
    int iterations;
  };
  const Step steps[] = {
      {{"a"}, 3}, {{"b", "c"}, 2}, {{"c"}, 1},  {{"a", "b", "c"}, 4}, {{}, 2},
      {{"a"}, 1}, {{"a", "b"}, 1}, {{"b"}, 40}, {{"c", "a"}, 1},      {{"a"}, 2},
  };
  int frames = 0, roomPasses = 0, iterations = 0;
  for (const Step& s : steps) {
    applySpec(s.names);
    for (int i = 0; i < s.iterations; i++, iterations++) {
      bool withRoom = iterations % 3 != 2;  // the feed does not deliver a frame every iteration
      iteration(withRoom);
      if (HasFatalFailure()) return;
      roomPasses += withRoom;
      frames += !s.names.empty();
    }
  }
  glFinish();
  room.collect();

  EXPECT_EQ(render.dropped, 0u);
  EXPECT_EQ(room.dropped, 0u);
  ASSERT_EQ(render.samples.size(), size_t(frames)) << "every frame measured";
  ASSERT_EQ(room.samples.size(), size_t(roomPasses)) << "every room pass measured";
  for (size_t i = 0; i < render.samples.size(); i++)
    EXPECT_LE(render.samples[i], frameWallMs[i]) << "frame " << i;
  // A clear of 128 x 64 texels; what the driver reports when it loses a start is hours.
  for (float ms : room.samples) EXPECT_LT(ms, 50.0f) << "room pass";
  EXPECT_LT(render.smoothed, 50.0f);
}

}  // namespace

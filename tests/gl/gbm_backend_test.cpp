// The headset's GBM backend, linked here in place of the sim's. Without a render node (CI, most
// laptops' containers) its first step must fail with its own line and leave nothing behind. With
// TZO_TEST_RENDER_NODE=1 on a machine that has one, a real linear target is created and released.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "dma_target.h"

using namespace tzo;

namespace {

bool renderNodeWanted() {
  const char* v = std::getenv("TZO_TEST_RENDER_NODE");
  return v && std::string(v) == "1";
}

TEST(GbmBackend, WithoutARenderNodeInitFailsAtItsFirstStep) {
  if (access("/dev/dri/renderD128", F_OK) == 0) GTEST_SKIP() << "this machine has a render node";
  Gfx g;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(g.init());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "open /dev/dri/renderD128\n");
  g.teardown();
  EXPECT_EQ(g.fd, -1);
  EXPECT_EQ(g.gbm, nullptr);
  EXPECT_EQ(g.display, EGL_NO_DISPLAY);
}

TEST(GbmBackend, OnARenderNodeALinearTargetIsImportedAndReleased) {
  if (!renderNodeWanted()) GTEST_SKIP() << "set TZO_TEST_RENDER_NODE=1 to use this machine's GPU";
  Gfx g;
  ASSERT_TRUE(g.init());
  std::printf("%s", gfxSummary(g).c_str());
  DmaTarget t;
  ASSERT_TRUE(t.create(g, 64, 32));
  EXPECT_NE(t.bo, nullptr);
  EXPECT_GE(t.fd, 0);
  EXPECT_GE(t.stride, 64u * 4);
  EXPECT_NE(t.image, EGL_NO_IMAGE_KHR);
  releaseTarget(g, t, {});
  EXPECT_TRUE(isEmpty(t));
  g.teardown();
}

}  // namespace

// Gfx::init on llvmpipe through the sim backend. The expected outcome comes from the environment so
// that the same test also runs against a driver limited to GLES 3.1 or without timer queries
// (see CMakeLists.txt): TZO_EXPECT_VERSION, TZO_EXPECT_TIMER, TZO_EXPECT_HALF_FLOAT.
#include "gfx.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string expected(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

TEST(GfxInit, CreatesACurrentContextAndDerivesItsCapabilities) {
  Gfx g;
  ASSERT_TRUE(g.init());
  EXPECT_EQ(eglGetCurrentContext(), g.context);
  EXPECT_NE(g.display, EGL_NO_DISPLAY);
  EXPECT_NE(g.createImage, nullptr);
  EXPECT_NE(g.destroyImage, nullptr);
  EXPECT_NE(g.imageToRenderbuffer, nullptr);
  EXPECT_NE(g.version.find(expected("TZO_EXPECT_VERSION", "OpenGL ES 3.2")), std::string::npos) << g.version;
  EXPECT_NE(g.renderer.find("llvmpipe"), std::string::npos) << g.renderer;
  bool timer = expected("TZO_EXPECT_TIMER", "yes") == "yes";
  EXPECT_EQ(g.timerQueries, timer);
  EXPECT_EQ(g.getQueryObjectui64 != nullptr, timer);
  bool half = expected("TZO_EXPECT_HALF_FLOAT", "yes") == "yes";
  EXPECT_EQ(g.halfFloatTargets, half);
  EXPECT_EQ(gfxSummary(g), "GL " + g.version + " | " + g.renderer + " | timer queries " +
                               (timer ? "yes" : "no") + " | half-float targets " + (half ? "yes" : "no") +
                               "\n");
  g.teardown();
}

TEST(GfxInit, TeardownResetsEveryFieldAndASecondContextCanFollow) {
  Gfx g;
  ASSERT_TRUE(g.init());
  g.teardown();
  EXPECT_EQ(g.fd, -1);
  EXPECT_EQ(g.gbm, nullptr);
  EXPECT_EQ(g.display, EGL_NO_DISPLAY);
  EXPECT_EQ(g.context, EGL_NO_CONTEXT);
  EXPECT_EQ(g.createImage, nullptr);
  EXPECT_FALSE(g.timerQueries);
  EXPECT_TRUE(g.version.empty());
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  g.teardown();  // twice is harmless

  ASSERT_TRUE(g.init());
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  g.teardown();
}

}  // namespace

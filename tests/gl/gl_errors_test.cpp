// GL errors reported through the context's debug output, as the test build installs it: each
// failing call prints its one "gl error: " line at once; a call that succeeds prints nothing. Also
// run against drivers limited to GLES 3.1 and 3.0, where the extension's entry points serve
// (CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>

#include "gl_debug.h"
#include "gl_support.h"

using namespace tzo;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  return lines;
}

// A texture given storage of `width` x 4 texels (refused when not positive), then released.
void storedTexture(int width) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
}

void clearErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(GlErrors, EachFailingCallPrintsOneLineAsItFails) {
  testGfx();
  clearErrors();
  ::testing::internal::CaptureStdout();
  glEnable(0x1234);
  std::printf("between\n");
  storedTexture(0);
  const std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStdout());
  clearErrors();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("gl error: source api, type error, id ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("GL_INVALID_ENUM"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "between");
  EXPECT_EQ(lines[2].rfind("gl error: source api, type error, id ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("GL_INVALID_VALUE"), std::string::npos) << lines[2];
}

TEST(GlErrors, CallsThatSucceedPrintNothing) {
  testGfx();
  clearErrors();
  ::testing::internal::CaptureStdout();
  glEnable(GL_BLEND);
  glDisable(GL_BLEND);
  storedTexture(4);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlErrors, TheVersionUnderTestIsTheOneAskedFor) {
  // Guards the variants: a driver that ignored the override would test the core entry points twice.
  const char* want = std::getenv("TZO_EXPECT_VERSION");
  EXPECT_NE(testGfx().version.find(want ? want : "OpenGL ES 3.2"), std::string::npos) << testGfx().version;
}

}  // namespace

// makeTextureFramebuffer: what is drawn into the framebuffer lands in the texture, which samples as
// asked; the framebuffer is left bound and the texture binding as it was; a format the GPU cannot
// render to is reported, and a size the GPU cannot hold is refused before GL fails a call.
#include "texture_framebuffer.h"

#include <gtest/gtest.h>

#include "gl_support.h"

using namespace tzo;

namespace {

// Calls makeTextureFramebuffer with a drawable format, an undrawable one and sizes around the
// driver's limit, then asks GL what state it left. The texture and framebuffer names belong to the
// caller even when the call returns false, so the tests delete them in each case. texParameter has
// to bind the texture to query it and leaves it bound, so the check of the caller's texture
// binding comes before its first use, and the tests reset the binding to 0 afterwards.
GLint texParameter(GLuint texture, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

}  // namespace

TEST(TextureFramebuffer, DrawsIntoTheTextureSampledAsAskedAndLeavesTheBindings) {
  testGfx();
  GLuint before = 0;
  glGenTextures(1, &before);
  // A texture of the test's own is bound, so a call that reset the binding to 0 instead of
  // restoring it would be noticed.
  glBindTexture(GL_TEXTURE_2D, before);
  GLuint texture = 0, framebuffer = 0;
  // The four sampling values all differ, so two of them swapped on the way to GL would show in the
  // queries below.
  ASSERT_TRUE(makeTextureFramebuffer(texture, framebuffer, 4, 3, GL_RGBA8, 2,
                                     {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT}));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), before);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), framebuffer);

  glViewport(0, 0, 4, 3);
  // Green 0.5 is 127.5 of 255 and may round either way, hence the tolerance of 1 below; the other
  // channels are exact.
  glClearColor(1.f, 0.5f, 0.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::vector<unsigned char> pixels = readBytes(4, 3);
  // 4 x 3 pixels of 4 bytes; the loop below relies on whole groups of four.
  ASSERT_EQ(pixels.size(), 48u);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], 255);
    EXPECT_NEAR(pixels[i + 1], 128, 1);
    EXPECT_EQ(pixels[i + 2], 0);
    EXPECT_EQ(pixels[i + 3], 255);
  }
  GLint attached = 0;
  // The query looks at the bound framebuffer, so it has to come before the unbinding.
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
  EXPECT_EQ(GLuint(attached), texture);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  EXPECT_EQ(texParameter(texture, GL_TEXTURE_IMMUTABLE_LEVELS), 2);
  EXPECT_EQ(texParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(texParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(texParameter(texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(texParameter(texture, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  glDeleteTextures(1, &before);
}

TEST(TextureFramebuffer, AFormatTheGpuCannotDrawIntoIsReported) {
  testGfx();
  GLuint texture = 0, framebuffer = 0;
  // GL_RGB9_E5 can be stored and sampled, but OpenGL ES 3 does not list it as a format to render
  // into, so the framebuffer is not complete.
  EXPECT_FALSE(makeTextureFramebuffer(texture, framebuffer, 4, 4, GL_RGB9_E5, 1));
  EXPECT_NE(texture, 0u);
  EXPECT_NE(framebuffer, 0u);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  // glGetError hands out one recorded error per call, so the loop empties them all and a later
  // test does not see them.
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(TextureFramebuffer, ASizeTheGpuCannotHoldIsRefusedWithoutAGlError) {
  testGfx();
  GLint most = 0;
  // The limit is asked of the running driver, so the sizes below are one step past it whatever the
  // GPU.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  struct Size {
    int w, h;
  };
  for (const Size& size : {Size{most + 1, 4}, Size{4, most + 1}, Size{0, 4}, Size{4, -1}}) {
    // Clears older errors, so that the check after the call speaks for this size alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0, framebuffer = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(makeTextureFramebuffer(texture, framebuffer, size.w, size.h, GL_RGBA8, 1));
    // The test build reports a failed call on standard output.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << size.w << "x" << size.h;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << size.w << "x" << size.h;
    EXPECT_NE(texture, 0u);
    EXPECT_NE(framebuffer, 0u);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
  }
  // The largest size the limit allows is still given storage.
  GLuint texture = 0, framebuffer = 0;
  // The result is not checked. The query below is what counts, since GL_TEXTURE_IMMUTABLE_FORMAT
  // turns true when immutable storage was really allocated.
  makeTextureFramebuffer(texture, framebuffer, most, 1, GL_RGBA8, 1);
  EXPECT_EQ(texParameter(texture, GL_TEXTURE_IMMUTABLE_FORMAT), GL_TRUE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

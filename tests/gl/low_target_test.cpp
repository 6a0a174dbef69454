// The cover's quarter-resolution texture reads transparent outside its edges where the driver says
// it clamps to a border, and repeats its edge texels where it does not, without a GL error either
// way. (llvmpipe always clamps to a border: Mesa keeps both extensions on whatever the overrides
// say, so here the fallback is held to the driver's answer only by gpu_logic_test's table.)
#include "glass/low_target.h"

#include <gtest/gtest.h>

#include <string>

#include "gl_support.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

std::string glVersion() {
  const GLubyte* v = glGetString(GL_VERSION);
  return v ? reinterpret_cast<const char*>(v) : "";
}

}  // namespace

TEST(LowTarget, OutsideItsEdgesReadsTheBorderWhereTheDriverHasOneElseTheEdge) {
  testGfx();
  const bool border = borderClampFor(glExtensionList(), glVersion());

  while (glGetError() != GL_NO_ERROR) {
  }
  Target low;
  ensureLowTarget(low, 8, 8, GL_RGBA8);
  ASSERT_TRUE(low.created());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glBindFramebuffer(GL_FRAMEBUFFER, low.framebuffer);
  glViewport(0, 0, 8, 8);
  glClearColor(1.0f, 0.6f, 0.2f, 1.0f);  // exact in 8 bits: 153 and 51
  glClear(GL_COLOR_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, low.texture);
  glGenerateMipmap(GL_TEXTURE_2D);

  // Six pixels across read the texture from u = -1 to 2: the middle two inside it, two each side.
  Program p = helperProgram(
      "uniform sampler2D uLow;\nin vec2 vUv;\nout vec4 c;\n"
      "void main() { c = textureLod(uLow, vUv * 3.0 - 1.0, 0.0); }\n");
  FloatTarget out = makeFloatTarget(6, 6);
  glBindFramebuffer(GL_FRAMEBUFFER, out.fb);
  glViewport(0, 0, 6, 6);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, low.texture);
  glUseProgram(p.id);
  p.set("uLow", 0);
  drawFullscreen(p);
  const std::vector<float> px = readFloats(out);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  const float inside[4] = {1.0f, 0.6f, 0.2f, 1.0f};
  const float outside[4] = {0, 0, 0, 0};
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 6; x++) {
      const bool in = x >= 2 && x < 4 && y >= 2 && y < 4;
      const float* want = in || !border ? inside : outside;
      for (int k = 0; k < 4; k++)
        EXPECT_NEAR(px[(size_t(y) * 6 + size_t(x)) * 4 + size_t(k)], want[k], 1e-3f) << x << "," << y << " " << k;
    }
  freeFloatTarget(out);
  glDeleteProgram(p.id);
  low.release();
}

/*
 * Registers a test environment during static initialization, which opens the shared GL context
 * before the first test and closes it after the last. The other helpers work on that current
 * context and on whatever it has bound, so the order of a test's calls matters: the target's
 * viewport has to be in place before the draw, and the draw done before the read-back. Helpers
 * that fail to build something record a test failure and still return, so the calling test runs on
 * with an empty or partial result.
 */
#include "gl_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gpu/shaders.h"
#include "texture_framebuffer.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

Gfx g_gfx;
GLuint g_vao = 0;

class GlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(g_gfx.init());
    glGenVertexArrays(1, &g_vao);
    // Stays bound for the whole run; drawFullscreen binds no vertex array of its own.
    glBindVertexArray(g_vao);
  }
  void TearDown() override {
    // Goes before the teardown, which prints a "gl leak: " line for objects still alive.
    glDeleteVertexArrays(1, &g_vao);
    g_gfx.teardown();
  }
};

// Runs before main. GoogleTest takes ownership of the environment and deletes it, so nothing here
// may.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

}  // namespace

Gfx& testGfx() { return g_gfx; }

std::string builtinShader(const char* name) {
  for (const ShaderText& s : kShaders)
    if (std::string(name) == s.name) return std::string(s.text);
  ADD_FAILURE() << "no built-in " << name;
  return {};
}

// The fixed name "test" shows up in the messages of the program, and program_test compares them
// word for word.
Program helperProgram(const std::string& fragmentBody) {
  std::string common = std::string(kShaderHeader) + builtinShader("common.glsl") + "\n";
  Program p;
  EXPECT_TRUE(linkProgram(p, common + builtinShader("fullscreen.vert"), common + fragmentBody, "test"));
  return p;
}

void drawFullscreen(Program& p) {
  glUseProgram(p.id);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

FloatTarget makeFloatTarget(int w, int h) {
  FloatTarget t{0, 0, w, h};
  // Float texels are not filterable everywhere: sampled, if ever, texel for texel.
  EXPECT_TRUE(makeTextureFramebuffer(t.tex, t.fb, w, h, GL_RGBA32F, 1, {GL_NEAREST, GL_NEAREST}));
  glViewport(0, 0, w, h);
  return t;
}

// The final reset zeroes both names, and GL ignores deletes of name 0, so a second call does no
// harm.
void freeFloatTarget(FloatTarget& t) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &t.fb);
  glDeleteTextures(1, &t.tex);
  t = FloatTarget{};
}

// Leaves t bound for reading but does not touch the draw binding.
std::vector<float> readFloats(const FloatTarget& t) {
  std::vector<float> px(static_cast<size_t>(t.width) * t.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fb);
  glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_FLOAT, px.data());
  return px;
}

// Puts the pack alignment back to 4, GL's default, not to whatever the caller had set.
std::vector<unsigned char> readBytes(int w, int h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return px;
}

// The process id keeps test programs running side by side apart. A second call with the same name
// in one process empties the directory again.
std::string scratchDir(const std::string& name) {
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("tzo-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

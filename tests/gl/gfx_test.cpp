// Gfx::init on llvmpipe through the sim backend. The expected outcome comes from the environment so
// that the same test also runs against a driver limited to GLES 3.1 or without timer queries
// (see CMakeLists.txt): TZO_EXPECT_VERSION, TZO_EXPECT_TIMER, TZO_EXPECT_HALF_FLOAT.
#include "gfx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

using namespace tzo;

namespace {

// Only an unset variable gives the fallback. One that is set but empty comes back as an empty
// string, which the yes/no expectations below count as no.
std::string expected(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

// Checks that init alone leaves the new context current: the test asks EGL for the current context
// and reads GL-derived fields without making anything current itself. The three image entry points
// have to be resolved in every variant, while the version, timer and half-float expectations vary
// with the environment.
TEST(GfxInit, CreatesACurrentContextAndDerivesItsCapabilities) {
  Gfx g;
  ASSERT_TRUE(g.init());
  EXPECT_EQ(eglGetCurrentContext(), g.context);
  EXPECT_NE(g.display, EGL_NO_DISPLAY);
  EXPECT_NE(g.createImage, nullptr);
  EXPECT_NE(g.destroyImage, nullptr);
  EXPECT_NE(g.imageToRenderbuffer, nullptr);
  // Searched for rather than compared, because the driver's version string goes on after the
  // number.
  EXPECT_NE(g.version.find(expected("TZO_EXPECT_VERSION", "OpenGL ES 3.2")), std::string::npos) << g.version;
  EXPECT_NE(g.renderer.find("llvmpipe"), std::string::npos) << g.renderer;
  bool timer = expected("TZO_EXPECT_TIMER", "yes") == "yes";
  EXPECT_EQ(g.timerQueries, timer);
  // The flag and the entry point have to agree: a null pointer whenever timerQueries is false, a
  // usable one whenever it is true.
  EXPECT_EQ(g.getQueryObjectui64 != nullptr, timer);
  bool half = expected("TZO_EXPECT_HALF_FLOAT", "yes") == "yes";
  EXPECT_EQ(g.halfFloatTargets, half);
  // Compared whole, final line break included, from the same fields checked above, so a changed
  // label or order in gfxSummary fails here.
  EXPECT_EQ(gfxSummary(g), "GL " + g.version + " | " + g.renderer + " | timer queries " +
                               (timer ? "yes" : "no") + " | half-float targets " + (half ? "yes" : "no") +
                               "\n");
  g.teardown();
}

// One Gfx object goes through init, teardown, teardown and init again. The field checks come
// between the first teardown and the second, so they show what a single call resets.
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
  // Asked of EGL, not of the object: resetting g.context would not by itself stop the context from
  // being current on this thread.
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  g.teardown();  // twice is harmless

  ASSERT_TRUE(g.init());
  // glGetString gives null when no context is current, so a non-null answer shows that the second
  // init also made its context current.
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  g.teardown();
}

// The "gl leak: " lines a teardown printed.
std::set<std::string> leakLines(Gfx& g) {
  ::testing::internal::CaptureStdout();
  // Teardown does the reporting, so the capture has to be open before it runs. The caller's Gfx is
  // torn down on return and its GL names mean nothing any more; the tests compare only the numbers
  // they kept.
  g.teardown();
  std::istringstream out(::testing::internal::GetCapturedStdout());
  // A set, so tests need not depend on the order in which kinds are reported. A line printed twice
  // counts once.
  std::set<std::string> leaks;
  for (std::string line; std::getline(out, line);)
    if (line.rfind("gl leak: ", 0) == 0) leaks.insert(line);
  return leaks;
}

// Builds the exact line to expect: leak("texture", 2) gives "gl leak: texture 2".
std::string leak(const char* kind, GLuint name) { return "gl leak: " + std::string(kind) + " " + std::to_string(name); }

// A program of two trivial stages, linked; its shaders are left attached and alive when `keepShaders`.
GLuint trivialProgram(bool keepShaders, GLuint* shaders) {
  // GLSL ES 3.00 is accepted by every GLES 3.x context, so the limited drivers compile these too.
  const char* vs = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fs = "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  GLuint program = glCreateProgram();
  for (int i = 0; i < 2; i++) {
    shaders[i] = glCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    // A null length array tells GL that the source ends at its terminating zero.
    glShaderSource(shaders[i], 1, i == 0 ? &vs : &fs, nullptr);
    glCompileShader(shaders[i]);
    glAttachShader(program, shaders[i]);
  }
  glLinkProgram(program);
  // Deleting an attached shader only marks it. It lives on until the program goes, so with
  // keepShaders false the program's end takes both shaders with it. The names left in `shaders`
  // must not be used after that.
  if (!keepShaders)
    for (int i = 0; i < 2; i++) glDeleteShader(shaders[i]);
  return program;
}

// Makes one object of each kind, two for shaders, releases none and expects one line for each.
// Comparing whole sets also fails the test on an extra line, for instance for an object that Gfx
// made itself.
TEST(GfxTeardown, ReportsEveryKindOfObjectStillAlive) {
  Gfx g;
  ASSERT_TRUE(g.init());
  GLuint shaders[2];
  const GLuint program = trivialProgram(true, shaders);
  GLuint texture, framebuffer, renderbuffer, buffer, vertexArray;
  // glGen* only reserves a name; the object comes into being when the name is first bound. That is
  // why each name here is bound once, and without the bind there would be no object to report.
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  EXPECT_EQ(leakLines(g), (std::set<std::string>{leak("program", program), leak("shader", shaders[0]),
                                                 leak("shader", shaders[1]), leak("texture", texture),
                                                 leak("framebuffer", framebuffer),
                                                 leak("renderbuffer", renderbuffer), leak("buffer", buffer),
                                                 leak("vertex array", vertexArray)}));
}

// Of three textures the first and last are released and the middle one is kept, so a report that
// stopped at the first free name, or listed a released one, would not match the expected set.
TEST(GfxTeardown, ReportsTheLeakedTextureAndNoReleasedObject) {
  Gfx g;
  ASSERT_TRUE(g.init());
  GLuint textures[3];
  glGenTextures(3, textures);
  // Each bind creates its texture and replaces the one before, so textures[2] is the one still
  // bound afterwards.
  for (GLuint t : textures) glBindTexture(GL_TEXTURE_2D, t);
  // Released while still bound, and a program deleted while in use: both die with their last use.
  glDeleteTextures(1, &textures[0]);
  glDeleteTextures(1, &textures[2]);
  GLuint shaders[2];
  const GLuint program = trivialProgram(false, shaders);
  glUseProgram(program);
  // GL only marks a program in use for deletion, so this one and its two attached shaders are
  // still there when leakLines starts. None of the three may appear in the report.
  glDeleteProgram(program);
  EXPECT_EQ(leakLines(g), (std::set<std::string>{leak("texture", textures[1])}));
}

// Compares everything printed, not just the lines leakLines would pick out, so a teardown with
// nothing to report has to be silent altogether.
TEST(GfxTeardown, AContextReleasedWholePrintsNothing) {
  Gfx g;
  ASSERT_TRUE(g.init());
  GLuint texture, framebuffer;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // Both objects are deleted while bound, which resets their bindings to 0 in the current context.
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  ::testing::internal::CaptureStdout();
  g.teardown();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace

// The glass daemon's programs built from the embedded texts, and with a --shaders directory
// that replaces one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dma_target.h"
#include "gl_support.h"
#include "sim_readback.h"
#include "gpu/programs.h"
#include "steps/programs.h"
#include "steps/glass_draw.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// Runs buildPrograms and checks what it leaves behind: GL program ids, the messages on standard
// error, the pixels one program paints and the program glassProgramFor picks for a draw. The table
// holds pointers to members, so one loop can visit the same programs in whichever Programs value a
// test owns. After a successful build a test frees the programs through deletePrograms or
// releasePrograms, and the failed build is checked through ids that are still 0. A program added
// to Programs has to be listed here too, or these loops pass it by.
Program Programs::*const kAll[] = {
    &Programs::progGlass,      &Programs::progRoomUpdate, &Programs::progPush,
    &Programs::progPull,       &Programs::progRow,        &Programs::progHfill,
    &Programs::progTestroom,   &Programs::progView,       &Programs::progGlassInterior,
    &Programs::progGlassPlain, &Programs::progGlassUnder, &Programs::progGlassHoles};

// Frees the GL objects but leaves the ids in the struct, so the struct must not be drawn with
// afterwards. glDeleteProgram ignores an id of 0.
void deletePrograms(Programs& programs) {
  for (auto member : kAll) glDeleteProgram((programs.*member).id);
}

// Splits at newlines and drops them. A final newline adds no empty entry: "a\nb\n" gives {"a",
// "b"}, and an empty text gives no entries.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(BuildPrograms, TheBuiltInTextsBuildEveryProgramSilently) {
  Programs programs;
  std::string shaders;  // --shaders
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(buildPrograms(programs, shaders));
  // Any warning fails the test, even when all the programs were built.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  for (auto member : kAll) EXPECT_NE((programs.*member).id, 0u);
  deletePrograms(programs);
}

TEST(BuildPrograms, ReleaseDeletesEveryProgramBuiltAndCanBeRepeated) {
  Programs programs;
  std::string shaders;  // --shaders
  ASSERT_TRUE(buildPrograms(programs, shaders));
  std::vector<GLuint> ids;
  // The ids are copied first because releasePrograms sets those in the struct to 0, and
  // glIsProgram needs the old ones.
  for (auto member : kAll) ids.push_back((programs.*member).id);
  releasePrograms(programs);
  for (size_t i = 0; i < ids.size(); i++) {
    // GL keeps a deleted program alive while it is current, and glIsProgram stays true for it, so
    // this also needs none of them to be in use.
    EXPECT_FALSE(glIsProgram(ids[i])) << "program " << i << " is still there";
    EXPECT_EQ((programs.*kAll[i]).id, 0u) << i;
  }
  releasePrograms(programs);  // teardown after a start-up that failed half way
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(BuildPrograms, AShadersDirectoryWithOnlyTheGlassUsesItAndWarnsForTheOtherTen) {
  Programs programs;
  const std::string shaders = scratchDir("shaders");  // --shaders
  // The text has no #version line, since the assembly puts the common header in front of it. It
  // paints one constant colour, so the pixel read below shows whether this file or the built-in
  // glass was used.
  writeText(shaders + "/glass.frag",
            "in vec2 vUv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(buildPrograms(programs, shaders));
  std::vector<std::string> warnings = lines(::testing::internal::GetCapturedStderr());
  std::vector<std::string> expected;
  // The names stand in the order the build reads them: the shared texts, the vertex shader, then
  // the fragment files. Comparing whole lists also fails on a text that warns twice.
  for (const char* name : {"common.glsl", "testroom.glsl", "fullscreen.vert", "room_update.frag", "push.frag",
                           "pull.frag", "row.frag", "hfill.frag", "testroom.frag", "view.frag"})
    expected.push_back(shaders + "/" + name + " missing; using the built-in copy");
  EXPECT_EQ(warnings, expected);

  DmaTarget t;
  ASSERT_TRUE(t.create(testGfx(), 4, 2));
  glBindFramebuffer(GL_FRAMEBUFFER, t.fb);
  glViewport(0, 0, 4, 2);
  drawFullscreen(programs.progGlass);
  // Must come after the draw and before the pread, which takes the pixels through the target's
  // descriptor.
  ASSERT_TRUE(tzoSimReadBack(t.fd));
  unsigned char px[4];
  // Skips five pixels of 4 bytes, which is x 1, y 1 when the rows of 4 pixels are packed. All the
  // pixels have the same colour, so the choice of pixel does not affect the result.
  ASSERT_EQ(pread(t.fd, px, 4, 5 * 4), 4);
  // The shader's colour times 255, rounded: 63.75 to 64, 127.5 to 128, 191.25 to 191, and red
  // comes first in memory.
  EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{64, 128, 191, 255}));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  releaseTarget(testGfx(), t, {});
  deletePrograms(programs);
}

TEST(BuildPrograms, AGlassThatDoesNotCompileStopsTheBuild) {
  Programs programs;
  const std::string shaders = scratchDir("broken");  // --shaders
  // The file exists and is read, so the failure comes from the compiler and not from a missing
  // text.
  writeText(shaders + "/glass.frag", "void main() { this is not glsl }\n");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(buildPrograms(programs, shaders));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("shader glass failed:\n"), std::string::npos) << err;
  // The ids are still 0 after the failure, so this test has no programs to delete.
  EXPECT_EQ(programs.progGlass.id, 0u);
  EXPECT_EQ(programs.progRoomUpdate.id, 0u);
  // Start-up stops at the first failure: the later fragment files are never read.
  EXPECT_EQ(err.find("room_update.frag"), std::string::npos) << err;
}

// Each kind of draw gets a glass program that keeps what the draw uses (the cover seen behind it,
// holes among its casters) and drops what it cannot use.
TEST(BuildPrograms, EachDrawGetsTheGlassThatKeepsWhatItUsesAndNothingElse) {
  Programs programs;
  std::string shaders;  // --shaders
  ASSERT_TRUE(buildPrograms(programs, shaders));
  Caster shadow, hole;
  hole.hole = true;
  // A hole whose shadow box (100..120 by 100..120 Steam px, 4 px soft, 2 px down) and crop lie
  // inside a draw over 0..200 but far from one over 0..50.
  Caster farHole;
  farHole.hole = true;
  farHole.cx = farHole.cy = 110;
  farHole.hw = farHole.hh = 10;
  // With softness and offset the shadow reaches x 96 to 124 (110 ± 14) and y 98 to 126 (112 ± 14),
  // so it ends 46 px short of the small rect and lies wholly inside the large one.
  farHole.soft = 4;
  farHole.down = 2;
  farHole.crop = {100, 100, 120, 120};
  const std::vector<Caster> none, shadows = {shadow, shadow}, withHole = {shadow, hole},
                                  withFarHole = {shadow, farHole};
  const PixelRect small = {0, 0, 50, 50}, large = {0, 0, 200, 200};
  struct Case {
    const char* what;
    bool cover;
    const std::vector<Caster>* casters;
    PixelRect rect;
    // The expected answers cover all four combinations of the two flags. The cases that leave rect
    // at its default still expect a hole to count.
    bool seesCover, hasHoles;
  } cases[] = {
      {"cover without casters", false, nullptr, {}, false, false},
      {"cover with slab shadows", false, &shadows, {}, false, false},
      {"cover with a hole", false, &withHole, {}, false, true},
      {"slab over the cover", true, &none, {}, true, false},
      {"plate over the cover copy, a hole near", true, &withHole, {}, true, true},
      {"a piece of cover the hole does not reach", false, &withFarHole, small, false, false},
      {"a piece of cover over the hole", false, &withFarHole, large, false, true},
      {"a plate the hole does not reach", true, &withFarHole, small, true, false},
  };
  for (const Case& c : cases) {
    GlassDraw d;
    d.cover.on = c.cover;
    d.casters = c.casters;
    d.rect = c.rect;
    const GLuint id = glassProgramFor(programs, d).id;
    // glGetUniformLocation gives -1 for a name that is not an active uniform, so a location of 0
    // or more shows that the chosen program really uses the cover, and likewise the hole texture
    // below.
    EXPECT_EQ(glGetUniformLocation(id, "uCover") >= 0, c.seesCover) << c.what;
    EXPECT_EQ(glGetUniformLocation(id, "uHoleTex") >= 0, c.hasHoles) << c.what;
  }
  deletePrograms(programs);
}

}  // namespace

// kShaders against the files it is embedded from, the --shaders override and its warnings, and the
// assembly of vertex and fragment sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json.h"
#include "steps/programs.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// Checks the embedded shader table and the functions that read it: shaderSource looks up one text,
// shaderSources gathers the shared ones, and fragmentSource joins them with a fragment text. The
// expected names are written out here, so a changed order or a lost entry in kShaders shows up.
// sourceFile supplies the expected bytes from the source tree, and overrideDir supplies a
// directory that replaces glass.frag alone.
const char* const kNames[] = {"common.glsl", "testroom.glsl", "fullscreen.vert", "glass.frag",
                              "hfill.frag",  "pull.frag",     "push.frag",       "room_update.frag",
                              "row.frag",    "testroom.frag", "view.frag"};

std::string sourceFile(const char* name) {
  std::string text;
  // A file that cannot be read is recorded as a failure and the function goes on, because gtest's
  // ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(readFile(std::string(TZO_SOURCE_DIR) + "/vitrd/shaders/" + name, text)) << name;
  return text;
}

std::string overrideDir(const std::string& glassText) {
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("tzo-shaders-" + std::to_string(::getpid()));
  // The path is the same for each call within one process, so files from an earlier call are
  // removed first. The process id keeps test processes running side by side apart.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is returned.
  std::ofstream(dir / "glass.frag", std::ios::binary) << glassText;
  return dir.string();
}

TEST(KShaders, HoldsEveryFileByteForByteInTableOrder) {
  // Stops here on a different count, since the loop indexes both tables with the same i.
  ASSERT_EQ(kShaders.size(), std::size(kNames));
  for (size_t i = 0; i < kShaders.size(); i++) {
    EXPECT_STREQ(kShaders[i].name, kNames[i]);
    // Fails when a shader file was edited but the embedded copy was not renewed.
    EXPECT_EQ(kShaders[i].text, sourceFile(kNames[i])) << kNames[i];
  }
}

TEST(ShaderSource, WithoutAnOverrideEveryNameIsBuiltInAndSilent) {
  std::string shaders;  // --shaders
  ::testing::internal::CaptureStderr();
  for (const ShaderText& s : kShaders) EXPECT_EQ(shaderSource(shaders, s.name), s.text);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(ShaderSource, AnOverrideFileWinsAndEveryMissingOneWarns) {
  const std::string shaders = overrideDir("// my glass\n");  // --shaders
  for (const ShaderText& s : kShaders) {
    ::testing::internal::CaptureStderr();
    std::string text = shaderSource(shaders, s.name);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (std::string(s.name) == "glass.frag") {
      // The file's text comes back as it is, without the header that the assembly adds.
      EXPECT_EQ(text, "// my glass\n");
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(text, s.text) << s.name;
      EXPECT_EQ(err, shaders + "/" + s.name + " missing; using the built-in copy\n");
    }
  }
}

TEST(ShaderSource, AnUnknownNameGivesAnEmptyText) {
  std::string shaders;  // --shaders
  ::testing::internal::CaptureStderr();
  // The name is the start of "glass.frag", so a lookup that accepted prefixes would fail here.
  EXPECT_EQ(shaderSource(shaders, "glass.fra"), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no shader glass.fra\n");

  shaders = overrideDir("");
  ::testing::internal::CaptureStderr();
  // The directory is tried first and the table second, so a name found in neither leaves both
  // messages, in that order.
  EXPECT_EQ(shaderSource(shaders, "nothing.frag"), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            shaders + "/nothing.frag missing; using the built-in copy\nno shader nothing.frag\n");
}

TEST(ShaderAssembly, VertexAndBothFragmentForms) {
  std::string shaders;  // --shaders
  ShaderSources s = shaderSources(shaders);
  const std::string header =
      "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
  EXPECT_EQ(s.common, sourceFile("common.glsl"));
  EXPECT_EQ(s.testRoom, sourceFile("testroom.glsl"));
  // The newline after the common text keeps its last line from running into the first line of the
  // next text. The header leads because GLSL ES wants #version on the first line.
  EXPECT_EQ(s.vertex, header + sourceFile("common.glsl") + "\n" + sourceFile("fullscreen.vert"));

  // One-letter texts make the joins visible: the test room goes between the common text and the
  // fragment, and is left out when the flag is false.
  ShaderSources small{"C", "T", "V"};
  EXPECT_EQ(fragmentSource(small, "F", false), header + "C\nF");
  EXPECT_EQ(fragmentSource(small, "F", true), header + "C\nT\nF");
  // Defines go right after the header, before anything they may switch.
  EXPECT_EQ(fragmentSource(small, "F", false, "#define D\n"), header + "#define D\nC\nF");
}

}  // namespace

// The GPU layer's rules that need no context: the extension test and the half-float rule.
#include <gtest/gtest.h>

#include "gfx.h"

namespace {

struct ExtensionCase {
  const char* list;
  const char* name;
  bool found;
};

class ExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionTest, MatchesWholeEntriesOnly) {
  const ExtensionCase& c = GetParam();
  EXPECT_EQ(hasExtension(c.list, c.name), c.found) << "'" << c.list << "' / " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ExtensionTest,
    ::testing::Values(ExtensionCase{"GL_A GL_B ", "GL_A", true}, ExtensionCase{"GL_A GL_B ", "GL_B", true},
                      ExtensionCase{"GL_AB GL_B ", "GL_A", false},     // a prefix of a longer name
                      ExtensionCase{"GL_XGL_A GL_B ", "GL_A", false},  // the tail of a longer name
                      ExtensionCase{"GL_XGL_A GL_A ", "GL_A", true},   // found after a near miss
                      ExtensionCase{"GL_A", "GL_A", false},            // every entry ends with a space
                      ExtensionCase{"", "GL_A", false}));

struct HalfFloatCase {
  const char* extensions;
  const char* version;
  bool usable;
};

class HalfFloatTest : public ::testing::TestWithParam<HalfFloatCase> {};

TEST_P(HalfFloatTest, FromTheExtensionsOrAGles32Version) {
  const HalfFloatCase& c = GetParam();
  EXPECT_EQ(halfFloatTargetsFor(c.extensions, c.version), c.usable) << c.extensions << " / " << c.version;
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, HalfFloatTest,
    ::testing::Values(HalfFloatCase{"GL_EXT_color_buffer_half_float ", "OpenGL ES 3.0 V@1", true},
                      HalfFloatCase{"GL_OES_x GL_EXT_color_buffer_float ", "OpenGL ES 3.1 Mesa", true},
                      HalfFloatCase{"GL_OES_texture_half_float ", "OpenGL ES 3.2 V@0615.0", true},
                      HalfFloatCase{"GL_OES_texture_half_float ", "OpenGL ES 3.1 Mesa 22.3.6", false},
                      HalfFloatCase{"", "OpenGL ES 3.0", false}));

}  // namespace

// The GPU layer's rules that need no context: the extension test, the half-float and border clamp
// rules, and the GL checks' switch, entry points and error line.
#include <gtest/gtest.h>

#include "gfx.h"
#include "gl_debug.h"

using namespace tzo;

namespace {

// One list, one name to look for in it, and whether it should be found.
struct ExtensionCase {
  const char* list;
  const char* name;
  bool found;
};

class ExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

// A name counts only when it fills a whole entry of the space-terminated list, so neither the
// start nor the end of a longer name may match.
TEST_P(ExtensionTest, MatchesWholeEntriesOnly) {
  const ExtensionCase& c = GetParam();
  EXPECT_EQ(hasExtension(c.list, c.name), c.found) << "'" << c.list << "' / " << c.name;
}

// In "GL_XGL_A GL_A " the name first occurs at offset 4, right after an X, and is no entry there.
// The search has to go on to offset 9, where a whole entry starts; giving up at the first hit
// would answer false.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExtensionTest,
    ::testing::Values(ExtensionCase{"GL_A GL_B ", "GL_A", true}, ExtensionCase{"GL_A GL_B ", "GL_B", true},
                      ExtensionCase{"GL_AB GL_B ", "GL_A", false},     // a prefix of a longer name
                      ExtensionCase{"GL_XGL_A GL_B ", "GL_A", false},  // the tail of a longer name
                      ExtensionCase{"GL_XGL_A GL_A ", "GL_A", true},   // found after a near miss
                      ExtensionCase{"GL_A", "GL_A", false},            // every entry ends with a space
                      ExtensionCase{"", "GL_A", false}));

// A capability read from the extension list and the GL version string.
struct CapabilityCase {
  // Only labels the failure message; it takes no part in the check.
  const char* rule;
  // A plain function pointer, so rules with the same signature share one table and one test body.
  bool (*capable)(const std::string& extensions, const std::string& version);
  const char* extensions;
  const char* version;
  bool expected;
};

class CapabilityTest : public ::testing::TestWithParam<CapabilityCase> {};

// Either source is enough on its own: a fitting extension on an older version, or version 3.2 with
// no such extension, since GLES 3.2 has both capabilities in core.
TEST_P(CapabilityTest, FromTheExtensionsOrAGles32Version) {
  const CapabilityCase& c = GetParam();
  EXPECT_EQ(c.capable(c.extensions, c.version), c.expected) << c.rule << ": " << c.extensions << " / " << c.version;
}

constexpr auto kHalf = halfFloatTargetsFor;
constexpr auto kBorder = borderClampFor;

// The half-float rows with only GL_OES_texture_half_float differ in version alone: true on 3.2,
// false on 3.1, because that extension covers sampling such textures and not rendering to them. In
// the border rows the EXT and OES names count, but the NV one does not.
INSTANTIATE_TEST_SUITE_P(
    Drivers, CapabilityTest,
    ::testing::Values(
        CapabilityCase{"half float", kHalf, "GL_EXT_color_buffer_half_float ", "OpenGL ES 3.0 V@1", true},
        CapabilityCase{"half float", kHalf, "GL_OES_x GL_EXT_color_buffer_float ", "OpenGL ES 3.1 Mesa", true},
        CapabilityCase{"half float", kHalf, "GL_OES_texture_half_float ", "OpenGL ES 3.2 V@0615.0", true},
        CapabilityCase{"half float", kHalf, "GL_OES_texture_half_float ", "OpenGL ES 3.1 Mesa 22.3.6", false},
        CapabilityCase{"half float", kHalf, "", "OpenGL ES 3.0", false},
        CapabilityCase{"border clamp", kBorder, "GL_EXT_texture_border_clamp ", "OpenGL ES 3.0 V@1", true},
        CapabilityCase{"border clamp", kBorder, "GL_OES_x GL_OES_texture_border_clamp ", "OpenGL ES 3.1 Mesa", true},
        CapabilityCase{"border clamp", kBorder, "", "OpenGL ES 3.2 Mesa 22.3.6", true},
        CapabilityCase{"border clamp", kBorder, "GL_NV_texture_border_clamp ", "OpenGL ES 3.1 Mesa", false},
        CapabilityCase{"border clamp", kBorder, "GL_EXT_color_buffer_float ", "OpenGL ES 3.0", false}));

// What a driver reports, and the suffix debugOutputSuffix should answer with. An empty suffix and
// a null one mean different things: empty is the core functions of GLES 3.2, null is no debug
// output at all, so a caller has to test the pointer and not the text.
struct DebugOutputCase {
  const char* extensions;
  const char* version;
  const char* suffix;  // null: no debug output
};

class DebugOutputTest : public ::testing::TestWithParam<DebugOutputCase> {};

TEST_P(DebugOutputTest, CoreOnGles32ElseTheExtension) {
  const DebugOutputCase& c = GetParam();
  const char* got = debugOutputSuffix(c.extensions, c.version);
  // The null case compares pointers; the other compares text, as two equal strings may sit at
  // different addresses.
  if (!c.suffix)
    EXPECT_EQ(got, nullptr) << c.extensions << " / " << c.version;
  else
    EXPECT_STREQ(got, c.suffix) << c.extensions << " / " << c.version;
}

// The first row offers both the core version and the extension, and core wins. "GL_KHR_debug_x "
// only starts with the right name, so on 3.1 it gives null.
INSTANTIATE_TEST_SUITE_P(
    Drivers, DebugOutputTest,
    ::testing::Values(DebugOutputCase{"GL_KHR_debug ", "OpenGL ES 3.2 Mesa 22.3.6", ""},
                      DebugOutputCase{"", "OpenGL ES 3.2 V@0615.0", ""},
                      DebugOutputCase{"GL_OES_x GL_KHR_debug ", "OpenGL ES 3.1 Mesa", "KHR"},
                      DebugOutputCase{"GL_KHR_debug ", "OpenGL ES 3.0", "KHR"},
                      DebugOutputCase{"GL_KHR_debug_x ", "OpenGL ES 3.1", nullptr},
                      DebugOutputCase{"", "OpenGL ES 3.0", nullptr}));

// In a test build the checks are on whatever the variable says, even "0". In other builds only the
// exact text "1" turns them on: "10" shows that a matching first character is not enough, and
// unset (null) and set but empty both leave them off.
TEST(GlChecks, OnInTestBuildsOrWhenTheVariableIsExactlyOne) {
  struct Case {
    bool testBuild;
    const char* variable;
    bool on;
  };
  for (const Case& c : {Case{true, nullptr, true}, Case{true, "0", true}, Case{false, nullptr, false},
                        Case{false, "1", true}, Case{false, "0", false}, Case{false, "", false},
                        Case{false, "yes", false}, Case{false, "10", false}})
    EXPECT_EQ(glChecksWanted(c.testBuild, c.variable), c.on)
        << c.testBuild << " / " << (c.variable ? c.variable : "(unset)");
}

// The result holds exactly one line break, at its end, because gl_errors_test splits the output at
// line breaks and counts one line for each failing call. So a break inside the message becomes a
// single space, and the trailing "\r\n" is dropped rather than turned into spaces.
TEST(GlErrorLine, NamesSourceTypeAndIdAndKeepsTheMessageOnOneLine) {
  EXPECT_EQ(glErrorLine(GL_DEBUG_SOURCE_API_KHR, GL_DEBUG_TYPE_ERROR_KHR, 7, "GL_INVALID_ENUM in glEnable(0x1234)"),
            "gl error: source api, type error, id 7, GL_INVALID_ENUM in glEnable(0x1234)\n");
  // A driver's message may hold line breaks and end with one.
  EXPECT_EQ(glErrorLine(GL_DEBUG_SOURCE_API_KHR, GL_DEBUG_TYPE_ERROR_KHR, 1, "first\nsecond\r\n"),
            "gl error: source api, type error, id 1, first second\n");
  // Values without a known name are printed in hexadecimal instead of being dropped. An empty
  // message still leaves the ", " before the line break.
  EXPECT_EQ(glErrorLine(0x1111, 0x2222, 0, ""), "gl error: source 0x1111, type 0x2222, id 0, \n");
}

}  // namespace

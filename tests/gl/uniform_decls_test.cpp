// The uniform names read from shader text, which decide whether an unknown name is a misspelling.
#include "uniform_decls.h"

#include <gtest/gtest.h>

using namespace tzo;

namespace {

// Feeds short shader texts to declaredUniforms and compares the set of names it finds, then checks
// how uniformBaseName shortens a name. Each DeclCase is one test of the parameterised suite, with
// its label, its text and the names expected. As the names form a set, neither their order nor a
// repeated declaration matters.
struct DeclCase {
  const char* what;
  const char* source;
  std::set<std::string> names;
};

// gtest finds this by argument lookup, so it must stay in the namespace of DeclCase. Failures then
// show the label instead of the raw bytes.
void PrintTo(const DeclCase& c, std::ostream* os) { *os << c.what; }

class DeclaredUniforms : public ::testing::TestWithParam<DeclCase> {};

TEST_P(DeclaredUniforms, AreTheNamesTheTextDeclares) {
  const DeclCase& c = GetParam();
  EXPECT_EQ(declaredUniforms(c.source), c.names) << c.source;
}

// The commas are the tricky part: in "uB = min(2.0, uA)" the one inside the parentheses starts no
// new name, while the one before uB does. Both sides of an #ifdef count, because the preprocessor
// is not run, yet a #define is skipped along with its continued lines. The tests are named by
// index, as gtest allows just letters, digits and underscores there and the labels hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Texts, DeclaredUniforms,
    ::testing::Values(
        DeclCase{"plain", "uniform float uA;\nuniform sampler2D uTex;", {"uA", "uTex"}},
        DeclCase{"precision and a list", "uniform highp vec3 uO, uU,uV ;", {"uO", "uU", "uV"}},
        DeclCase{"arrays, sized by a number or a constant", "uniform vec4 uShapes[8], uQ[kMax * 2];",
                 {"uShapes", "uQ"}},
        DeclCase{"array on the type", "uniform vec4[3] uRows;", {"uRows"}},
        DeclCase{"initialisers", "uniform float uA = 1.0, uB = min(2.0, uA);", {"uA", "uB"}},
        DeclCase{"layout qualifier", "layout(location = 3) uniform mat4 uModel;", {"uModel"}},
        DeclCase{"comments hide declarations",
                 "// uniform float uLine;\n/* uniform float uBlock;\n uniform int uToo; */ uniform int uKept;",
                 {"uKept"}},
        DeclCase{"a trailing comment", "uniform float uRough;    // of the metal, uniform float uNot;",
                 {"uRough"}},
        DeclCase{"preprocessor lines are no declarations",
                 "#define MAT uniform int uMacro;\n#define LONG a \\\n uniform int uCont;\nuniform int uMat;",
                 {"uMat"}},
        DeclCase{"both branches of #if count", "#ifdef A\nuniform int uOne;\n#else\nuniform int uTwo;\n#endif\n",
                 {"uOne", "uTwo"}},
        DeclCase{"uniform inside a longer word", "float nonuniform; int uniformity; uniform int uReal;", {"uReal"}},
        DeclCase{"struct type", "struct L { vec3 c; };\nuniform L uLight;", {"uLight"}},
        DeclCase{"block members and instance", "uniform Block { vec4 uM; float uN[2]; } uInst;",
                 {"uM", "uN", "uInst"}},
        DeclCase{"block without instance", "uniform B { mat4 uViewProj; };\nuniform int uAfter;",
                 {"uViewProj", "uAfter"}},
        DeclCase{"unterminated text", "uniform float uCut", {"uCut"}},
        DeclCase{"nothing", "void main() {}", {}}),
    [](const ::testing::TestParamInfo<DeclCase>& info) { return "case" + std::to_string(info.index); });

TEST(UniformBaseName, IsTheNameBeforeAnIndexOrMember) {
  EXPECT_EQ(uniformBaseName("uShapes[2]"), "uShapes");
  EXPECT_EQ(uniformBaseName("uLight.colour"), "uLight");
  // The cut is at whichever of "[" and "." comes first, so the index and the member both go.
  EXPECT_EQ(uniformBaseName("uLights[1].colour"), "uLights");
  EXPECT_EQ(uniformBaseName("uPlain"), "uPlain");
}

}  // namespace

// The embedded shared helpers and the full-viewport triangle, checked pixel by pixel against the
// same formulas on the CPU; linkProgram's messages; the uniform record and its setters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "gl_support.h"

using namespace tzo;

namespace {

constexpr double kPi = 3.14159265358979;
constexpr int kW = 16, kH = 8;  // not square, so swapped axes show

// One fragment shader for all the helpers: `mode` picks which result goes into the colour. A new
// mode needs a ProbeCase with the same inputs and the same constants in the unused channels, since
// all four channels are compared.
const char* const kProbe = R"(
in vec2 vUv;
out vec4 fragColor;
uniform int mode;
void main() {
  if (mode == 0) {
    fragColor = vec4(vUv, 0.0, 1.0);
  } else if (mode == 1) {
    fragColor = vec4(sdRoundRect((vUv - 0.5) * vec2(4.0, 2.0), vec2(1.2, 0.6), 0.3), 0.0, 0.0, 1.0);
  } else if (mode == 2) {
    fragColor = vec4(dirFromEquirect(vUv), 1.0);
  } else if (mode == 3) {
    fragColor = vec4(equirectFromDir(dirFromEquirect(vUv)), 0.0, 1.0);
  } else {
    fragColor = vec4(linearToSrgb(vec3(vUv.x, vUv.x * 0.004, vUv.y * 1.5 - 0.25)), luma(vec3(vUv, 0.5)));
  }
}
)";

struct Vec4 {
  double v[4];
};

// Signed distance to a rounded rectangle of half size (bx, by) and corner radius r, negative
// inside. At the centre with the probe's 1.2, 0.6 and 0.3, q is (-0.9, -0.3); the hypot term is 0
// and the min term -0.3, so the result is -0.6, the distance to the nearer, horizontal edges.
double sdRoundRect(double px, double py, double bx, double by, double r) {
  double qx = std::fabs(px) - bx + r, qy = std::fabs(py) - by + r;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// u turns around the vertical axis and v tilts from up to down. (0.5, 0.5) gives both angles 0 and
// the direction (0, 0, -1); u = 0.75 turns by a quarter to +x, and v = 0 looks straight up.
void dirFromEquirect(double u, double v, double d[3]) {
  double theta = (u - 0.5) * 2 * kPi, phi = (0.5 - v) * kPi;
  d[0] = std::sin(theta) * std::cos(phi);
  d[1] = std::sin(phi);
  d[2] = -std::cos(theta) * std::cos(phi);
}

double linearToSrgb(double c) {
  // Clamping first keeps negative input away from pow and caps the result at 1.
  c = std::clamp(c, 0.0, 1.0);
  return c < 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// One mode of the probe with its formula on the CPU. The tolerance is absolute and applies to each
// of the four channels.
struct ProbeCase {
  const char* what;
  int mode;
  std::function<Vec4(double u, double v)> expected;  // of the pixel centre's vUv
  double tolerance;
};

// Serves mode 0 and also mode 3, where going to a direction and back has to return the same
// coordinates.
Vec4 uvItself(double u, double v) { return Vec4{{u, v, 0, 1}}; }

// GoogleTest finds this by the argument's type and prints the label; otherwise it would dump the
// struct's bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.what; }

class HelperProbe : public ::testing::TestWithParam<ProbeCase> {};

// Draws the probe once into a float target and recomputes each pixel on the CPU, so a helper whose
// GLSL changes without its twin above fails here.
TEST_P(HelperProbe, EveryPixelMatchesTheCpu) {
  const ProbeCase& c = GetParam();
  Program p = helperProgram(kProbe);
  FloatTarget t = makeFloatTarget(kW, kH);
  // Has to come before set: the setters write to the program in use.
  glUseProgram(p.id);
  p.set("mode", c.mode);
  drawFullscreen(p);
  std::vector<float> px = readFloats(t);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      // The half is the pixel centre, where the rasterizer evaluates vUv: column 0 of 16 has u =
      // 0.03125, not 0.
      Vec4 want = c.expected((x + 0.5) / kW, (y + 0.5) / kH);
      for (int k = 0; k < 4; k++)
        ASSERT_NEAR(px[(y * kW + x) * 4 + k], want.v[k], c.tolerance)
            << c.what << " at pixel " << x << "," << y << " channel " << k;
    }
  freeFloatTarget(t);
  glDeleteProgram(p.id);
}

// The cases are named after their mode, as GoogleTest allows no spaces in test names and the
// labels contain some. Names have to be unique, so a mode can appear only once in this list.
INSTANTIATE_TEST_SUITE_P(
    CommonGlsl, HelperProbe,
    ::testing::Values(
        // Row 0 of the framebuffer is v = 0, column 0 is u = 0.
        ProbeCase{"vUv", 0, uvItself, 1e-6},
        ProbeCase{"sdRoundRect", 1,
                  [](double u, double v) {
                    return Vec4{{sdRoundRect((u - 0.5) * 4, (v - 0.5) * 2, 1.2, 0.6, 0.3), 0, 0, 1}};
                  },
                  1e-5},
        ProbeCase{"dirFromEquirect", 2,
                  [](double u, double v) {
                    double d[3];
                    dirFromEquirect(u, v, d);
                    return Vec4{{d[0], d[1], d[2], 1}};
                  },
                  1e-5},
        // asin near the poles is llvmpipe's least precise step; 2e-4 is a fifth of a texel of a
        // 1024-texel-high map.
        ProbeCase{"equirectFromDir round trip", 3, uvItself, 2e-4},
        ProbeCase{"linearToSrgb and luma", 4,
                  [](double u, double v) {
                    // The inputs reach each branch of the curve. u * 0.004 goes up to 0.003875 and
                    // so crosses the switch at 0.0031308, while v * 1.5 - 0.25 runs from -0.15625
                    // to 1.15625 and needs clamping at both ends. The 0.5 in the last channel is
                    // the constant blue that the probe hands to luma.
                    return Vec4{{linearToSrgb(u), linearToSrgb(u * 0.004), linearToSrgb(v * 1.5 - 0.25),
                                 0.2126 * u + 0.7152 * v + 0.0722 * 0.5}};
                  },
                  2e-5}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return "mode" + std::to_string(info.param.mode); });

// Checks fixed directions instead of the CPU formula: a sign flipped both in the GLSL and in its
// twin above would pass HelperProbe but not this.
TEST(EquirectConvention, ForwardIsMinusZAndTheTopRowLooksUp) {
  Program p = helperProgram(kProbe);
  FloatTarget t = makeFloatTarget(kW, kH);
  glUseProgram(p.id);
  p.set("mode", 2);
  drawFullscreen(p);
  std::vector<float> px = readFloats(t);
  // The pixel just right of u = 0.5 on the middle rows looks almost straight ahead, a little toward +x.
  const float* ahead = &px[((kH / 2) * kW + kW / 2) * 4];
  // This pixel is column 8, row 4, with u = 0.53125 and v = 0.5625. Both angles are then about
  // 0.196 in size, which gives x near 0.19 and z near -0.96.
  EXPECT_GT(ahead[0], 0);
  EXPECT_LT(ahead[2], -0.9);
  // Row 0 (v near 0) looks up, the last row down.
  EXPECT_GT(px[1], 0.9);
  // Index 1 of a pixel is its y component. The centre of the last row has v = 0.9375 and so y near
  // -0.98; row 0 mirrors it.
  EXPECT_LT(px[((kH - 1) * kW) * 4 + 1], -0.9);
  freeFloatTarget(t);
  glDeleteProgram(p.id);
}

// Puts a stage together the way helperProgram does, for tests that call linkProgram themselves to
// see its result and its messages.
std::string withHelpers(const std::string& body) {
  return std::string(kShaderHeader) + builtinShader("common.glsl") + "\n" + body;
}

// A vertex stage that compiles, so the outcome depends on the fragment stage alone.
std::string vertexSource() { return withHelpers(builtinShader("fullscreen.vert")); }

// The message begins with the program's name, then gives the driver's log, and ends with a line
// break. The id stays 0, so a caller can tell that there is no program.
TEST(LinkProgram, ACompileErrorPrintsTheProgramNameAndTheDriverLog) {
  Program p;
  ::testing::internal::CaptureStderr();
  bool ok = linkProgram(p, vertexSource(), std::string(kShaderHeader) + "void main() { undeclared = 1.0; }\n",
                        "broken");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(p.id, 0u);
  ASSERT_EQ(err.rfind("shader broken failed:\n", 0), 0u) << err;
  EXPECT_NE(err.find("undeclared"), std::string::npos) << "the driver's log is missing: " << err;
  EXPECT_EQ(err.back(), '\n');
  // A failed compile ends the attempt before linking; a link message on top would hide the real
  // cause.
  EXPECT_EQ(err.find("link failed"), std::string::npos);
}

// The second stage is compiled even though the first has failed, so one run shows the errors of
// both.
TEST(LinkProgram, BothStagesAreReportedWhenBothFail) {
  Program p;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(linkProgram(p, "not glsl", "not glsl either", "twice"));
  std::string err = ::testing::internal::GetCapturedStderr();
  size_t first = err.find("shader twice failed:\n");
  ASSERT_NE(first, std::string::npos) << err;
  // Searching from first + 1 skips the match already found, so only a second message can satisfy
  // this.
  EXPECT_NE(err.find("shader twice failed:\n", first + 1), std::string::npos) << err;
}

// Each stage compiles by itself, and only linking shows that no vertex output feeds vNeverWritten.
// The shader has to read it, as an unmatched input that is never used is no link error. The
// message starts with "program" and not "shader", which tells the two failures apart.
TEST(LinkProgram, ALinkErrorPrintsTheProgramLog) {
  Program p;
  ::testing::internal::CaptureStderr();
  bool ok =
      linkProgram(p, vertexSource(),
                  std::string(kShaderHeader) +
                      "in vec3 vNeverWritten;\nout vec4 c;\nvoid main() { c = vec4(vNeverWritten, 1.0); }\n",
                  "mismatch");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(p.id, 0u);
  ASSERT_EQ(err.rfind("program mismatch link failed:\n", 0), 0u) << err;
  EXPECT_NE(err.find("vNeverWritten"), std::string::npos) << err;
}

// Uniforms in every state the record knows: used, declared and dropped by the compiler, an array,
// and one only a comment names.
const char* const kRecordProbe = R"(
in vec2 vUv;
out vec4 fragColor;
uniform int mode;
uniform float uUnused;
uniform vec4 uArr[3];
uniform vec3 uVec;
uniform mat4 uMat;
// uniform float uCommented;
void main() {
  fragColor = uArr[mode] + vec4(uVec, 0.0) + uMat[1] + vec4(vUv, 0.0, 0.0);
}
)";

// What the program printed on standard output while `f` ran.
template <class Fn>
std::string printed(Fn f) {
  ::testing::internal::CaptureStdout();
  // GoogleTest allows one capture of standard output at a time, so `f` must not start its own or
  // call printed.
  f();
  return ::testing::internal::GetCapturedStdout();
}

// Seeds the record with a stale location and with uArr wrongly noted as undeclared. Both have to
// be gone after the link: the record is replaced, not added to.
TEST(LinkProgram, ASuccessfulLinkReplacesTheRecordWithEveryDeclaredUniform) {
  Program p;
  p.locs["stale"] = 5;
  p.undeclared.insert("uArr");  // declared by the new stages
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(linkProgram(p, vertexSource(), withHelpers(kRecordProbe), "probe"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(p.id, 0u);
  EXPECT_EQ(p.name, "probe");
  // An array is recorded under its bare name with the location of its first element. A uniform
  // that the compiler dropped stays in the record with -1, which is how loc tells it from a name
  // that no stage declares.
  std::map<std::string, int, std::less<>> want = {
      {"mode", glGetUniformLocation(p.id, "mode")},       {"uUnused", -1},
      {"uArr", glGetUniformLocation(p.id, "uArr[0]")},    {"uVec", glGetUniformLocation(p.id, "uVec")},
      {"uMat", glGetUniformLocation(p.id, "uMat")}};
  EXPECT_EQ(p.locs, want);
  EXPECT_TRUE(p.undeclared.empty());
  // Without this, a -1 from GL for a used uniform would match a -1 in the record and pass unseen.
  for (const char* used : {"mode", "uArr", "uVec", "uMat"}) EXPECT_GE(p.locs.at(used), 0) << used;
  glDeleteProgram(p.id);
}

// Lookups of recorded names have to come from the record alone, including the -1 of a dropped
// uniform. The location is noted while the program still exists, and the program is then deleted
// so that a call to GL would show.
TEST(ProgramLoc, ADrawReadsTheRecordAndNeverAsksGl) {
  Program p = helperProgram(kRecordProbe);
  const int mode = p.locs.at("mode");
  // With the program object gone, asking GL would fail with an error and -1.
  glDeleteProgram(p.id);
  // Drains errors left from before, so the check below sees only what loc causes. It loops because
  // more than one error can be pending.
  while (glGetError() != GL_NO_ERROR) {
  }
  std::string out = printed([&] {
    EXPECT_EQ(p.loc("mode"), mode);
    EXPECT_EQ(p.loc("uUnused"), -1);
  });
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(out, "");
}

struct LookupCase {
  const char* name;
  bool located;   // GL has a location for it
  bool reported;  // no stage declares it
};

// For each name loc has to agree with GL on the location. It prints a line only when the name is
// declared nowhere, and only on the first request.
TEST(ProgramLoc, ANameIsReportedOnceWhenNoStageDeclaresIt) {
  // Reports go by the full name asked for: "mdoe[1]" gets its own line although "mdoe" was
  // reported earlier. For a declared array the base name decides, so "uArr[7]" stays silent.
  const LookupCase cases[] = {
      {"mode", true, false},
      {"uUnused", false, false},  // declared; the compiler dropped it
      {"uArr[2]", true, false},   // an element of a declared array
      {"uArr[7]", false, false},  // past its end: GL has nothing, but the name is declared
      {"mdoe", false, true},
      {"uCommented", false, true},  // only a comment names it
      {"mdoe[1]", false, true},
  };
  Program p = helperProgram(kRecordProbe);
  for (const LookupCase& c : cases) {
    // Neither GL nor loc answers -2, so a call that never assigned the result would be noticed.
    int location = -2;
    std::string out = printed([&] { location = p.loc(c.name); });
    EXPECT_EQ(location, glGetUniformLocation(p.id, c.name)) << c.name;
    EXPECT_EQ(location >= 0, c.located) << c.name;
    EXPECT_EQ(out, c.reported ? "gl uniform: program test declares no uniform " + std::string(c.name) + "\n" : "")
        << c.name;
    EXPECT_EQ(printed([&] { p.loc(c.name); }), "") << c.name << " is reported again";
  }
  glDeleteProgram(p.id);
}

// Reads the values back from GL, so it covers the whole way from the setter through the looked-up
// location to the program.
TEST(ProgramSet, EachSetterWritesItsUniformOnTheProgramInUse) {
  Program p = helperProgram(kRecordProbe);
  glUseProgram(p.id);
  // Sixteen different values, so a transposed or shifted upload cannot compare equal.
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  p.set("mode", 2);
  p.set("uVec", v3{0.25f, -1.5f, 3});
  p.mat4("uMat", m);
  GLint mode = -1;
  glGetUniformiv(p.id, p.loc("mode"), &mode);
  EXPECT_EQ(mode, 2);
  float vec[3] = {};
  glGetUniformfv(p.id, p.loc("uVec"), vec);
  EXPECT_EQ(std::vector<float>(vec, vec + 3), (std::vector<float>{0.25f, -1.5f, 3}));
  // The overload with three floats writes over the vector just set, and the new values show that
  // it took effect.
  p.set("uVec", 4.0f, 5.0f, 6.0f);
  glGetUniformfv(p.id, p.loc("uVec"), vec);
  EXPECT_EQ(std::vector<float>(vec, vec + 3), (std::vector<float>{4, 5, 6}));
  float mat[16] = {};
  glGetUniformfv(p.id, p.loc("uMat"), mat);
  EXPECT_EQ(std::vector<float>(mat, mat + 16), std::vector<float>(m, m + 16));
  glDeleteProgram(p.id);
}

// Sends every setter to a declared but dropped uniform and to one that does not exist. Neither may
// raise a GL error, and over its five calls "absent" is reported once while "uUnused" is never
// reported.
TEST(ProgramSet, SettingAnUnusedOrUnknownUniformIsANoOp) {
  Program p = helperProgram(kRecordProbe);
  glUseProgram(p.id);
  // Kept to show that asking for an unknown name adds nothing to the record of declared uniforms.
  const size_t declared = p.locs.size();
  while (glGetError() != GL_NO_ERROR) {
  }
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::string out = printed([&] {
    for (const char* name : {"uUnused", "absent"}) {
      p.set(name, 1.0f);
      // uUnused is a float, so at a real location an int or a vector would be a type error. GL
      // ignores writes to location -1, so these calls pass for both names.
      p.set(name, 2);
      p.set(name, 1.0f, 2.0f, 3.0f);
      p.set(name, v3{1, 2, 3});
      p.mat4(name, m);
    }
  });
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(out, "gl uniform: program test declares no uniform absent\n");
  EXPECT_EQ(p.locs.size(), declared);
  glDeleteProgram(p.id);
}

}  // namespace

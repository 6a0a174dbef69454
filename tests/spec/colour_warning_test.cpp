// The process-wide colour warnings: once per distinct bad value, at most 16 per process, null and
// absent keys silent. This binary runs nothing else, so the warning record starts empty.
#include <gtest/gtest.h>

#include <string>

#include "spec/color.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// What parsing `json` as a colour prints.
std::string warningFor(const std::string& json) {
  JVal v;
  std::string err;
  EXPECT_TRUE(readDocument(json, v, err)) << json;
  Color c;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(parseColor(&v, c)) << json;
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(ColourWarnings, OncePerDistinctValueAndAtMostSixteen) {
  auto line = [](const std::string& text) { return "spec: unparsable colour " + text + " ignored\n"; };
  EXPECT_EQ(warningFor("null"), "");
  EXPECT_EQ(warningFor("[1, 0]"), line("an array"));
  EXPECT_EQ(warningFor("[1, 0, 0, 0, 0]"), "");  // the same text: already reported
  EXPECT_EQ(warningFor("true"), line("a non-colour"));
  EXPECT_EQ(warningFor("5"), "");
  EXPECT_EQ(warningFor("{}"), "");
  EXPECT_EQ(warningFor(R"("#ggg")"), line("\"#ggg\""));
  EXPECT_EQ(warningFor(R"("#ggg")"), "");
  EXPECT_EQ(warningFor(R"("Red")"), line("\"Red\""));
  const std::string long100(100, 'x');
  EXPECT_EQ(warningFor("\"" + long100 + "\""), line("\"" + long100.substr(0, 60) + "\""));
  // A different value with the same first 60 bytes is the same report.
  EXPECT_EQ(warningFor("\"" + long100 + "y\""), "");
  // Five reported so far; eleven more distinct values are reported, the seventeenth is not.
  for (int i = 0; i < 11; i++) {
    const std::string text = "\"bad" + std::to_string(i) + "\"";
    EXPECT_EQ(warningFor(text), line(text));
  }
  EXPECT_EQ(warningFor(R"("bad-seventeenth")"), "");
  EXPECT_EQ(warningFor(R"("bad0")"), "");
}

}  // namespace

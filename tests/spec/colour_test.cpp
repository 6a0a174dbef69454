// The colour forms: arrays of numbers, names, hexadecimal and rgb() texts, and what fails.
#include <gtest/gtest.h>

#include <string>

#include "spec/color.h"
#include "spec_dump.h"

using namespace tzo;
using namespace tzo::vitrd;

namespace {

// Turns JSON text into a colour and compares its dump with a table of expected texts, where
// "unset" stands for a failed parse. colourOf starts from a colour already set to 0.5 in its four
// channels, so a parser that leaves old contents in place is caught. It also requires the return
// value and the set flag to agree. The absent key has its own test, because it reaches parseColor
// as a null pointer and no document is read.
std::string colourOf(const std::string& json) {
  JVal v;
  std::string err;
  EXPECT_TRUE(readDocument(json, v, err)) << json;
  Color c{true, 0.5f, 0.5f, 0.5f, 0.5f};  // reset first, whatever it held
  const bool ok = parseColor(&v, c);
  EXPECT_EQ(ok, c.set) << json;
  if (!ok) {
    // One sum covers the four channels: left untouched, they would add up to 2.
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0) << json;
  }
  return dumpColor(c);
}

// Channels are clamped to 0..1 and a missing alpha is 1. A short hex digit is doubled, so the 8 in
// #f80 is 0x88, or 136/255 = 0.5333. In rgb() texts a plain channel is divided by 255 but alpha is
// not, so an alpha of 7 clamps to 1. A fifth value is ignored there, while a five-element array
// fails.
TEST(ParseColor, AcceptedFormsAndFailures) {
  struct {
    const char* json;
    const char* colour;
  } cases[] = {
      {"[1, 0.5, 0]", "(1 0.5 0 1)"},
      {"[2, -1, 0.5, 0.25]", "(1 0 0.5 0.25)"},
      {"[1e300, 0, 0]", "(1 0 0 1)"},
      {"[1, 0]", "unset"},
      {"[1, 0, 0, 0, 0]", "unset"},
      {"[1, nan, 0]", "unset"},
      {"[1, \"0\", 0]", "unset"},
      {"[]", "unset"},
      {R"j("#f80")j", "(1 0.533333361 0 1)"},
      {R"j("#F80C")j", "(1 0.533333361 0 0.800000012)"},
      {R"j("#ff8000")j", "(1 0.501960814 0 1)"},
      {R"j("#ff800080")j", "(1 0.501960814 0 0.501960814)"},
      {R"j("#aBcDeF")j", "(0.670588255 0.80392158 0.937254906 1)"},
      {R"j("#ff")j", "unset"},
      {R"j("#ff800")j", "unset"},
      {R"j("#ggg")j", "unset"},
      {R"j("#")j", "unset"},
      {R"j("#ff8000 ")j", "unset"},
      {R"j("rgb(255, 128, 0)")j", "(1 0.501960814 0 1)"},
      {R"j("rgba(0 0 0 / 50%)")j", "(0 0 0 0.5)"},
      {R"j("rgba(0, 0, 0, 0.5)")j", "(0 0 0 0.5)"},
      {R"j("rgb(100%, 50%, 0%)")j", "(1 0.5 0 1)"},
      {R"j("rgb(10, 20)")j", "unset"},
      {R"j("rgb(1, 2, 3, 0.5, 9)")j", "(0.00392156886 0.00784313772 0.0117647061 0.5)"},
      {R"j("rgb(red, 0, 0)")j", "(0 0 0 1)"},
      {R"j("rgb(300, -20, 0, 7)")j", "(1 0 0 1)"},
      {R"j("rgb(1e39, 0, 0)")j", "unset"},
      {R"j("rgb(nan, 0, 0)")j", "unset"},
      {R"j("rgb(1, 2, 3")j", "unset"},
      {R"j("rgb)1, 2, 3(")j", "unset"},
      {R"j("rgb")j", "unset"},
      // Between the first '(' and the last ')': "(1" converts to 0.
      {R"j("rgbx((1, 2, 3)) tail")j", "(0 0.00784313772 0.0117647061 1)"},
      {R"j("red")j", "(1 0.258823544 0.270588249 1)"},
      {R"j("green")j", "(0.188235298 0.819607854 0.345098048 1)"},
      {R"j("blue")j", "(0 0.568627477 1 1)"},
      {R"j("scrim")j", "(0 0 0 0.349999994)"},
      {R"j("Red")j", "unset"},
      {R"j(" red")j", "unset"},
      {R"j("RGB(1,2,3)")j", "unset"},
      {R"j("")j", "unset"},
      {"true", "unset"},
      {"5", "unset"},
      {"{}", "unset"},
      {"null", "unset"},
  };
  for (const auto& c : cases) EXPECT_EQ(colourOf(c.json), c.colour) << c.json;
}

// The red channel is checked directly, since the text "unset" would not show a value left behind.
TEST(ParseColor, AbsentKeyIsUnset) {
  Color c{true, 1, 1, 1, 1};
  EXPECT_FALSE(parseColor(nullptr, c));
  EXPECT_EQ(dumpColor(c), "unset");
  EXPECT_EQ(c.r, 0);
}

}  // namespace

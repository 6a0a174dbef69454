// gizmod's command line: whole-word options in any order, values taken from the next argument,
// the required asset directory and the refusals with exit code 2.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tzo::gizmod;

namespace {

// One run of the parser: code is -1 when the daemon may go on, otherwise the exit code, and err is
// what was printed to stderr.
struct Parsed {
  int code;
  GizmodOptions opts;
  std::string err;
};

// Runs the parser on a command line given without the program name, which is put in first. The
// argv pointers lead into the strings of args, so args must not grow or change once they are
// taken.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "gizmod");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Parsed p;
  testing::internal::CaptureStderr();
  p.code = parseGizmodOptions(int(argv.size()), argv.data(), p.opts);
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

// Keeps the line feed, so the expected texts end in one. Without any line feed, npos + 1 wraps to
// 0 and the result is empty, which matches no expected line.
std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n') + 1); }

}  // namespace

TEST(GizmodOptions, DefaultsAndEveryOptionInAnyOrder) {
  Parsed d = parse({"--model", "/a"});
  EXPECT_EQ(d.code, -1);
  EXPECT_EQ(d.opts.spec, "/dev/shm/tzo/gizmod.json");
  EXPECT_EQ(d.opts.out, "/dev/shm/tzo/gizmod-out.json");
  EXPECT_EQ(d.opts.key, "gizmod.pod");
  EXPECT_FLOAT_EQ(d.opts.fps, 72);
  EXPECT_FALSE(d.opts.orphanOk);

  // The options stand in the reverse of the usual order, with the flag first, so a parser that
  // depended on position would fail.
  Parsed p =
      parse({"--orphan-ok", "--fps", "30.5", "--key", "k.x", "--out", "/o", "--spec", "/s", "--model", "/m"});
  EXPECT_EQ(p.code, -1);
  EXPECT_EQ(p.opts.model, "/m");
  EXPECT_EQ(p.opts.spec, "/s");
  EXPECT_EQ(p.opts.out, "/o");
  EXPECT_EQ(p.opts.key, "k.x");
  EXPECT_FLOAT_EQ(p.opts.fps, 30.5f);
  EXPECT_TRUE(p.opts.orphanOk);
}

// A missing value is not refused by itself; it becomes the empty string, and an option that cannot
// use that, such as --fps or --key, refuses it with its own message.
TEST(GizmodOptions, AValueOptionLastTakesTheEmptyString) {
  Parsed p = parse({"--model", "/m", "--spec"});
  EXPECT_EQ(p.code, -1);
  EXPECT_EQ(p.opts.spec, "");
  // The value of a value option is never read as an option of its own.
  Parsed q = parse({"--key", "--orphan-ok", "--model", "/m"});
  EXPECT_EQ(q.opts.key, "--orphan-ok");
  EXPECT_FALSE(q.opts.orphanOk);
}

TEST(GizmodOptions, RefusalsEndWithExitCodeTwo) {
  struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{}, "--model DIR is required\n"},
      {{"--spec", "/s"}, "--model DIR is required\n"},
      {{"--model"}, "--model DIR is required\n"},
      {{"--model", "/m", "-h"}, "unknown option -h\n"},
      {{"--model", "/m", "--helpful"}, "unknown option --helpful\n"},
      {{"--bogus", "--help"}, "unknown option --bogus\n"},  // refused in order, before the help
      {{"--model=/m"}, "unknown option --model=/m\n"},
      {{"--mod", "/m"}, "unknown option --mod\n"},
      {{"--model", "/m", "--fps", "fast"}, "--fps needs a number, not \"fast\"\n"},
      {{"--model", "/m", "--fps", "nan"}, "--fps needs a number, not \"nan\"\n"},
      {{"--model", "/m", "--fps", "inf"}, "--fps needs a number, not \"inf\"\n"},
      {{"--model", "/m", "--fps", "1e39"}, "--fps needs a number, not \"1e39\"\n"},
      {{"--model", "/m", "--fps", "30x"}, "--fps needs a number, not \"30x\"\n"},
      {{"--model", "/m", "--fps"}, "--fps needs a number, not \"\"\n"},
      // Keys the runtime can never take: refused here, not retried as a temporary failure.
      {{"--model", "/m", "--key", ""}, "--key must be 1 to 127 bytes, not 0\n"},
      {{"--model", "/m", "--key"}, "--key must be 1 to 127 bytes, not 0\n"},
      {{"--model", "/m", "--key", std::string(128, 'k')}, "--key must be 1 to 127 bytes, not 128\n"},
      {{"--model", "/m", "--key", std::string(300, 'k')}, "--key must be 1 to 127 bytes, not 300\n"},
  };
  for (auto& c : cases) {
    Parsed p = parse(c.args);
    std::string all;
    for (auto& a : c.args) all += a + " ";
    EXPECT_EQ(p.code, 2) << all;
    EXPECT_EQ(firstLine(p.err), c.line) << all;
  }
}

// The upper edge of the accepted range; 128 bytes is refused in the cases above.
TEST(GizmodOptions, AKeyOfTheRuntimesLongestLengthIsTaken) {
  Parsed p = parse({"--model", "/m", "--key", std::string(127, 'k')});
  EXPECT_EQ(p.code, -1);
  EXPECT_EQ(p.opts.key.size(), 127u);
}

// The parser checks only that the rate is a finite number, so -5 passes through unchanged. Raising
// it to the lowest rate is left to the later step that computes the frame period.
TEST(GizmodOptions, LowRatesAreKeptForTheFramePeriodToRaise) {
  Parsed p = parse({"--model", "/m", "--fps", "-5"});
  EXPECT_EQ(p.code, -1);
  EXPECT_FLOAT_EQ(p.opts.fps, -5);
}

// --help is answered on its own, before the checks of what a run needs, on standard output with
// exit 0; an option's value that reads "--help" is only a value.
TEST(GizmodOptions, HelpIsPrintedAndEndsWithExitCodeZero) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--spec", "/s", "--help"}, {"--key", "", "--help"}}) {
    testing::internal::CaptureStdout();
    Parsed p = parse(args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.code, 0) << args.size();
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(out.rfind("gizmod --model DIR [options]", 0), 0u) << out;
  }
  Parsed value = parse({"--model", "/m", "--spec", "--help"});
  EXPECT_EQ(value.code, -1);
  EXPECT_EQ(value.opts.spec, "--help");
}

// The end-to-end fixture's child processes fail the test that ran them when they print a GL
// check's fault line, wherever the line falls among their output.
#include "proc.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Runs a shell that prints `text` and exits, through a Proc that goes away at once.
void runShell(const char* text) {
  Proc p;
  ASSERT_TRUE(p.start({"/bin/sh", "-c", std::string("printf '") + text + "'"}));
  ASSERT_TRUE(p.waitExit(5000));
}

TEST(ProcGlChecks, AGlErrorLineFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(runShell("started\\ngl error: source api, type error, id 1, GL_INVALID_ENUM\\nexit 0\\n"),
                          "printed: gl error: source api, type error, id 1, GL_INVALID_ENUM");
}

TEST(ProcGlChecks, AnUndeclaredUniformLineFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(runShell("gl uniform: program glass declares no uniform uFoo\\n"),
                          "printed: gl uniform: program glass declares no uniform uFoo");
}

TEST(ProcGlChecks, LeaksAndLookalikesDoNot) {
  // Leaks are reported but not yet failures; a line that only mentions the prefix is no report.
  runShell("gl leak: texture 3\\nstatus: no gl error: seen\\n gl error: indented\\n");
}

TEST(ProcGlChecks, AChildKilledMidRunIsCheckedToo) {
  EXPECT_NONFATAL_FAILURE(
      {
        Proc p;
        ASSERT_TRUE(p.start({"/bin/sh", "-c", "echo 'gl error: late'; exec sleep 30"}));
        ASSERT_GE(p.waitLine("gl error: late", 5000), 0);
      },
      "printed: gl error: late");
}

}  // namespace

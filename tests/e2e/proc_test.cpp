// The end-to-end tests' process harness, on small shell commands: what it captures, what it
// hands the child, and what it leaves running or kills when a child ends, lingers or runs late;
// and that a child printing a GL check's fault line, wherever the line falls among its output,
// fails the test that ran it.
#include "proc.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const std::string kSh = "/bin/sh";

bool alive(pid_t pid) { return kill(pid, 0) == 0; }

// Whether `pid` (a child of this test) has ended within `ms`, looked at without reaping it and
// without reading its output.
bool endsUnread(pid_t pid, int ms) {
  for (long long end = monoMs() + ms; monoMs() < end;) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

// Each stream's lines apart, a last line without its line feed kept, the exit code (128 + the
// signal for a killed child), and the same through runProgram.
TEST(Proc, KeepsEachStreamsLinesAndTheExitCode) {
  struct Case {
    const char* script;
    std::vector<std::string> out, err;
    int code;
    const char* outText;
  } cases[] = {
      {"echo one; echo two >&2; echo three", {"one", "three"}, {"two"}, 0, "one\nthree\n"},
      {"printf 'a\\nb'; printf 'no feed' >&2; exit 3", {"a", "b"}, {"no feed"}, 3, "a\nb\n"},
      {"echo before; kill -9 $$", {"before"}, {}, 128 + SIGKILL, "before\n"},
      {"", {}, {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Proc p;
    ASSERT_TRUE(p.start({kSh, "-c", c.script}));
    ASSERT_TRUE(p.waitExit(10000));
    p.pump(0);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(p.status, c.code);
    CommandResult r = runProgram({kSh, "-c", c.script}, 10000);
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_EQ(r.out, c.outText);
  }
}

// A child that prints far more than a pipe holds ends while the test reads nothing, and every
// byte arrives.
TEST(Proc, AChattyChildNeverWaitsForTheTest) {
  Proc p;
  // 2 MiB on each stream, in 64 KiB lines of one letter.
  const char* script =
      "line=$(head -c 65535 /dev/zero | tr '\\0' x); i=0;"
      " while [ $i -lt 32 ]; do echo \"$line\"; echo \"$line\" >&2; i=$((i+1)); done; echo done";
  ASSERT_TRUE(p.start({kSh, "-c", script}));
  EXPECT_TRUE(endsUnread(p.pid, 20000)) << "the child is stuck on a full pipe";
  ASSERT_TRUE(p.waitExit(20000));
  ASSERT_EQ(p.out.size(), 33u);
  ASSERT_EQ(p.err.size(), 32u);
  EXPECT_EQ(p.out.back(), "done");
  for (const std::string& l : p.err) EXPECT_EQ(l, std::string(65535, 'x'));
}

// The child sees the test's environment with an entry given to start in place of the test's own
// entry of that name, the last given of a name winning, each name once (a reader takes the first
// of two), and reads an empty stdin rather than the test's.
TEST(Proc, HandsTheChildTheTestsEnvironmentWithItsEntriesAndAnEmptyStdin) {
  setenv("TZO_PROC_TEST_KEPT", "kept", 1);
  setenv("TZO_PROC_TEST_GIVEN", "the test's", 1);
  CommandResult r = runProgram({"/usr/bin/env"}, 10000, {"TZO_PROC_TEST_GIVEN=first", "TZO_PROC_TEST_ADDED=added", "TZO_PROC_TEST_GIVEN=the child's"});
  EXPECT_EQ(r.exitCode, 0);
  std::string ours;
  size_t at = 0;
  while ((at = r.out.find("TZO_PROC_TEST_", at)) != std::string::npos) {
    size_t end = r.out.find('\n', at);
    ours += r.out.substr(at, end - at) + ";";
    at = end;
  }
  EXPECT_EQ(ours, "TZO_PROC_TEST_KEPT=kept;TZO_PROC_TEST_GIVEN=the child's;TZO_PROC_TEST_ADDED=added;");

  // The test's own stdin holds a line for a while.
  int saved = dup(0), line[2];
  ASSERT_EQ(pipe(line), 0);
  ASSERT_EQ(write(line[1], "the test's\n", 11), 11);
  dup2(line[0], 0);
  r = runProgram({"/bin/cat"}, 10000);
  dup2(saved, 0);
  for (int fd : {saved, line[0], line[1]}) close(fd);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

// A command past its time is killed with everything it started in its group, and what it printed
// by then is kept; the same for a Proc that goes away while its child runs.
// The child's descriptor 3 (named in TZO_EVENTS_FD) carries its events: gathered apart from its
// output, waited on by tag, name and fields, including one written after the wait began; an
// event whose field differs is not the one waited for.
TEST(Proc, GathersTheChildsEventsFromDescriptorThree) {
  const std::string script =
      "echo \"fd=$TZO_EVENTS_FD\"; "
      "echo '{\"tag\": \"overlay\", \"event\": \"created\", \"key\": \"a\"}' >&3; "
      "sleep 0.3; "
      "echo '{\"tag\": \"overlay\", \"event\": \"created\", \"key\": \"b\"}' >&3; echo done";
  Proc p;
  ASSERT_TRUE(p.start({kSh, "-c", script}));
  EXPECT_EQ(p.waitEvent("overlay", "created", {{"key", "b"}}, 10000), 1) << p.transcript();
  EXPECT_EQ(p.waitEvent("overlay", "created", {{"key", "a"}}, 0), 0);
  EXPECT_EQ(p.waitEvent("overlay", "created", {{"key", "c"}}, 100), -1);
  ASSERT_TRUE(p.waitExit(10000));
  EXPECT_EQ(p.out, (std::vector<std::string>{"fd=3", "done"})) << "events stay out of stdout";
  EXPECT_TRUE(p.events.bad.empty());

  // A descriptor the test names wins over the harness's.
  CommandResult r = runProgram({kSh, "-c", "echo $TZO_EVENTS_FD"}, 10000, {"TZO_EVENTS_FD=7"});
  EXPECT_EQ(r.out, "7\n");
}

TEST(Proc, AChildThatRunsLateIsKilledWithItsGroup) {
  const char* script = "sleep 60 & echo $!; wait";
  CommandResult r = runProgram({kSh, "-c", script}, 500);
  EXPECT_EQ(r.exitCode, -1);
  pid_t grandchild = pid_t(std::atol(r.out.c_str()));
  ASSERT_GT(grandchild, 0) << r.out;
  EXPECT_FALSE(alive(grandchild));

  pid_t child = -1;
  {
    Proc p;
    ASSERT_TRUE(p.start({kSh, "-c", script}));
    ASSERT_EQ(p.waitLine("", 10000), 0);
    child = p.pid;
    grandchild = pid_t(std::atol(p.out[0].c_str()));
  }
  EXPECT_FALSE(alive(child));
  EXPECT_FALSE(alive(grandchild));
}

// A child that ends leaves what it started running (a daemon that a shell started in the
// background), and what that one prints later on the same pipe still arrives; waiting for a
// line that no longer can come ends with the streams, not at the deadline.
TEST(Proc, WhatAnEndedChildLeftRunningKeepsRunningAndPrinting) {
  Proc p;
  ASSERT_TRUE(p.start({kSh, "-c", "(sleep 0.3; echo late) & echo $!"}));
  ASSERT_TRUE(p.waitExit(10000));
  EXPECT_EQ(p.status, 0);
  EXPECT_GE(p.waitLine("late", 10000), 0) << p.transcript();

  long long start = monoMs();
  EXPECT_EQ(p.waitLine("never printed", 20000), -1);
  EXPECT_LT(monoMs() - start, 10000);

  CommandResult r = runProgram({kSh, "-c", "sleep 60 & echo $!"}, 10000);
  EXPECT_EQ(r.exitCode, 0);
  pid_t background = pid_t(std::atol(r.out.c_str()));
  ASSERT_GT(background, 0);
  EXPECT_TRUE(alive(background));
  kill(background, SIGKILL);
  waitpid(background, nullptr, 0);
}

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

// Named events: the line each is written as (valid JSON for any bytes), the descriptor TZO_EVENTS_FD
// names and what a bad one does, a reader that goes away, and lines of two threads.
#include <fcntl.h>
#include <sys/mman.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "json.h"
#include "log.h"
#include "log_event.h"

using namespace tzo;
using namespace tzo::logging;

namespace {

// Uses EXPECT because a gtest ASSERT returns without a value and so cannot stand in a function
// that returns one. After a failure the caller still gets v, in whatever state the reader left it.
JVal parsed(const std::string& line) {
  JVal v;
  std::string error;
  EXPECT_TRUE(readDocument(line, v, error)) << line << ": " << error;
  return v;
}

}  // namespace

TEST(LogEvent, LineForEachKindOfField) {
  struct Case {
    std::string line, expected;
  };
  // A line feed, a quote and a backslash, which JSON must escape, and a byte that is not UTF-8,
  // which is expected back as the three bytes of U+FFFD.
  const std::string bad = "a\nb\"c\\d\xff";
  // Whole numbers are written without a fraction, and NaN and infinity, which JSON cannot express,
  // become null. The largest 64-bit value, 18446744073709551615, is expected as
  // 18446744073709551616: that is 2^64, the nearest double. 2^40 is exact in a double and keeps
  // its digits.
  const Case cases[] = {
      {eventLine("process", "ready", {}), R"({"tag": "process", "event": "ready"})"},
      {eventLine("overlay", "created", {{"key", "vitrd.main"}}),
       R"({"tag": "overlay", "event": "created", "key": "vitrd.main"})"},
      {eventLine("overlay", "first_texture", {{"key", std::string("k")}, {"w", 2112}, {"h", 792u}, {"shown", true}}),
       R"({"tag": "overlay", "event": "first_texture", "key": "k", "w": 2112, "h": 792, "shown": true})"},
      {eventLine("spec", "applied", {{"seq", -5ll}, {"t", 0.1}, {"big", 1e300}, {"none", false}}),
       R"({"tag": "spec", "event": "applied", "seq": -5, "t": 0.1, "big": 1e+300, "none": false})"},
      {eventLine("status", "counts", {{"slabs", size_t(3)}, {"frames", uint64_t(1) << 40}, {"huge", ~uint64_t(0)}}),
       R"({"tag": "status", "event": "counts", "slabs": 3, "frames": 1099511627776, "huge": 18446744073709551616})"},
      {eventLine("geometry", "label", {{"nan", std::nan("")}, {"inf", -std::numeric_limits<double>::infinity()}}),
       R"({"tag": "geometry", "event": "label", "nan": null, "inf": null})"},
      {eventLine("spec", "refused", {{"error", bad}}),
       R"({"tag": "spec", "event": "refused", "error": "a\nb\"c\\d)" "\xef\xbf\xbd" R"("})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
}

TEST(LogEvent, LinesReadBackAsTheirFields) {
  // A name from another process's file may hold any bytes; the line still reads as one object.
  const std::string name = std::string("bar\x01\n\xc3(") + "\xe2\x82\xac";
  // In this name 0xc3 opens a two-byte sequence that "(" does not continue. Only the 0xc3 is
  // replaced; the "(" and the valid three-byte character after it must survive.
  const JVal v = parsed(eventLine("geometry", "label", {{"surface", name}, {"label", "stale(lookup)"}, {"w", 1e-7}}));
  // Has to be an ASSERT, since the lines below dereference what get returns.
  ASSERT_EQ(v.kind, JVal::Object);
  EXPECT_EQ(v.get("tag")->text, "geometry");
  EXPECT_EQ(v.get("event")->text, "label");
  EXPECT_EQ(v.get("surface")->text, std::string("bar\x01\n\xef\xbf\xbd(\xe2\x82\xac"));
  EXPECT_EQ(v.get("label")->text, "stale(lookup)");
  EXPECT_EQ(v.num("w", 0), 1e-7);
}

TEST(LogEvent, DescriptorNamedByTheEnvironment) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Opened and closed again just to obtain a number that is not in use. Nothing may open a
  // descriptor between this close and the check of that number, or the number could be in use
  // again.
  const int closed = open("/dev/null", O_WRONLY);
  close(closed);
  struct Case {
    const char* value;
    int fd;
    std::string why;
  };
  // An unset and an empty variable both mean no events and give no reason. The other values must
  // be digits throughout: a leading blank, a sign, trailing text or a number too large for an int
  // is refused. The line feed in "a\nb" is shown as \x0a, which keeps the reason on one line.
  const Case cases[] = {
      {nullptr, -1, ""},
      {"", -1, ""},
      {"abc", -1, "\"abc\" is not a descriptor number"},
      {"3x", -1, "\"3x\" is not a descriptor number"},
      {" 3", -1, "\" 3\" is not a descriptor number"},
      {"-4", -1, "\"-4\" is not a descriptor number"},
      {"99999999999", -1, "\"99999999999\" is not a descriptor number"},
      {"a\nb", -1, "\"a\\x0ab\" is not a descriptor number"},
      {"1", -1, "descriptor 1 is a standard stream"},
      {"2", -1, "descriptor 2 is a standard stream"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so that a reason left by the previous one cannot satisfy the
    // comparison.
    std::string why;
    EXPECT_EQ(eventFdFrom(c.value, why), c.fd) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(why, c.why);
  }
  std::string why;
  EXPECT_EQ(eventFdFrom(std::to_string(closed).c_str(), why), -1);
  EXPECT_EQ(why, "descriptor " + std::to_string(closed) + " is not open");
  EXPECT_EQ(eventFdFrom(std::to_string(readOnly).c_str(), why), -1);
  EXPECT_EQ(why, "descriptor " + std::to_string(readOnly) + " is not open for writing");
  EXPECT_EQ(eventFdFrom(std::to_string(pipeFds[0]).c_str(), why), -1);  // a pipe's read end
  EXPECT_EQ(eventFdFrom(std::to_string(pipeFds[1]).c_str(), why), pipeFds[1]);
  // The string still held text from the refused descriptors, so success has to clear it.
  EXPECT_EQ(why, "");
  close(pipeFds[0]);
  close(pipeFds[1]);
  close(readOnly);
}

TEST(LogEvent, EventsGoToTheNamedDescriptorAndNowhereElse) {
  const ChildStreams r = inChild(
      [] {
        say("overlay", Level::info, "created overlay %s", "vitrd.main");
        event("overlay", "created", {{"key", "vitrd.main"}});
        event("dashboard", "visible", {{"visible", true}});
        // Not handed to a program the daemon might start.
        const int fd = std::atoi(std::getenv("TZO_EVENTS_FD"));
        // The helper makes the memory file without close-on-exec, so a 1 here shows that the flag
        // was set in the child, after the helper handed the descriptor over.
        std::printf("cloexec %d\n", (fcntl(fd, F_GETFD) & FD_CLOEXEC) ? 1 : 0);
      },
      {}, true);
  EXPECT_EQ(r.out, "created overlay vitrd.main\ncloexec 1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.events,
            "{\"tag\": \"overlay\", \"event\": \"created\", \"key\": \"vitrd.main\"}\n"
            "{\"tag\": \"dashboard\", \"event\": \"visible\", \"visible\": true}\n");
}

TEST(LogEvent, WithoutTheVariableNothingIsWrittenAnywhere) {
  const ChildStreams r = inChild([] {
    // An open descriptor 3 that nobody named: events must not take it for theirs.
    dup2(memfd_create("probe", 0), 3);
    event("overlay", "created", {{"key", "vitrd.main"}});
    // The end offset of the memory file is its size, so 0 means that not one byte was written to
    // it.
    std::printf("%lld\n", (long long)lseek(3, 0, SEEK_END));
  });
  EXPECT_EQ(r.out, "0\n");
  EXPECT_EQ(r.err, "");
}

TEST(LogEvent, ABadVariableIsSaidOnceAndTurnsEventsOff) {
  const ChildStreams r = inChild(
      [] {
        // Five events are sent but the message is expected once, so the refusal must be remembered
        // and not worked out again for each event.
        for (int i = 0; i < 5; i++) event("overlay", "created", {{"i", i}});
      },
      {{"TZO_EVENTS_FD", "1"}});
  EXPECT_EQ(r.out, "");  // not mixed into the standard output
  EXPECT_EQ(r.err, "TZO_EVENTS_FD: descriptor 1 is a standard stream; no events\n");
}

TEST(LogEvent, AReaderThatWentAwayEndsOnlyTheEvents) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Closed before the fork, so the child inherits no read end either and its first write fails at
  // once.
  close(pipeFds[0]);  // nobody will read
  const ChildStreams r = inChild([&] {
    // Without this the failed write would kill the child with SIGPIPE, giving a status of 128 + 13
    // = 141 and no "still running" line.
    signal(SIGPIPE, SIG_IGN);  // as the daemons do
    setEventFd(pipeFds[1]);
    // Three events but one expected message: the first failure has to turn the later writes off.
    for (int i = 0; i < 3; i++) event("overlay", "created", {{"i", i}});
    say("process", Level::info, "still running");
  });
  close(pipeFds[1]);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "still running\n");
  EXPECT_EQ(r.err, "events: write to descriptor " + std::to_string(pipeFds[1]) +
                       " failed: Broken pipe; no more events\n");
}

TEST(LogEvent, TwoThreadsWriteWholeLinesIntoAPipe) {
  constexpr int kEvents = 2000;
  const std::string big(5000, 'x');  // more than a pipe keeps whole in one write
  // The pipe, its reader and the writers all live in the child, which passes on what was read.
  const ChildStreams r = inChild([&] {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string received;
    // Has to drain the pipe while the writers run. They send 4000 lines of over 5000 bytes each,
    // about 20 MB, far more than a pipe holds, so without a reader they would block for good.
    std::thread reader([&] {
      char buf[65536];
      for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) received.append(buf, size_t(n));
    });
    setEventFd(fds[1]);
    auto emit = [&](int thread) {
      for (int i = 0; i < kEvents; i++) event("feed", "frame", {{"thread", thread}, {"i", i}, {"pad", big}});
    };
    std::thread one(emit, 1), two(emit, 2);
    one.join();
    two.join();
    // The reader's loop ends when the last write end is closed. Closing earlier would cut the
    // writers off, and joining the reader first would hang.
    close(fds[1]);
    reader.join();
    std::fwrite(received.data(), 1, received.size(), stdout);
  });
  EXPECT_EQ(r.err, "");
  // Holds the index expected next from each thread, addressed by thread number 1 or 2; slot 0 is
  // not used.
  int next[3] = {0, 0, 0};
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), size_t(2 * kEvents));
  for (const std::string& line : lines) {
    const JVal v = parsed(line);
    // A missing thread field reads as 0, which the next check refuses before the value is used as
    // an index.
    const int thread = int(v.num("thread", 0));
    ASSERT_TRUE(thread == 1 || thread == 2) << line.substr(0, 80);
    ASSERT_EQ(v.num("i", -1), next[thread]++) << "thread " << thread;  // each thread's in order
    ASSERT_EQ(v.get("pad")->text, big);
  }
}

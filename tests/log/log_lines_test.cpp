// The printed lines: their text is the formatted text alone, on the stream asked for; TZO_LOG
// hides by level and tag but never an error; and whole lines from two threads never mix.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "log.h"

using namespace tzo::logging;

TEST(LogLines, TextIsExactlyTheFormattedTextOnItsStream) {
  // The function called picks the stream, not the level: the warning sent through say is expected
  // on standard output with the rest, and only the sayErr line on standard error. The tag appears
  // in neither.
  const ChildStreams r = inChild([] {
    say("overlay", Level::info, "created overlay %s", "vitrd.main");
    say("spec", Level::warn, "%s: %s (keeping the previous spec)", "/dev/shm/tzo/vitrd.json", "JSON error at byte 3");
    sayErr("process", Level::error, "another vitrd holds %s", "/dev/shm/tzo/vitrd.lock");
    say("gizmod", Level::info, "gizmod: ready (%s)", "gizmod.pod");
    say("room", Level::info, "room map restored from %s (%.0f%% known)", "/dev/shm/tzo/vitrd-room.bin", 42.4);
  });
  EXPECT_EQ(r.out,
            "created overlay vitrd.main\n"
            "/dev/shm/tzo/vitrd.json: JSON error at byte 3 (keeping the previous spec)\n"
            "gizmod: ready (gizmod.pod)\n"
            "room map restored from /dev/shm/tzo/vitrd-room.bin (42% known)\n");
  EXPECT_EQ(r.err, "another vitrd holds /dev/shm/tzo/vitrd.lock\n");
}

TEST(LogLines, ConversionsPrintAsPrintfDoes) {
  // Flags, widths, precisions and "%%" of the daemons' lines: each is what printf makes of it.
  char expected[512];
  // Runs the same formats and arguments through the C library, so rounding such as 99.95 at one
  // decimal need not be spelled out by hand. Each format here matches one call below plus a line
  // feed; change both together, keeping the order.
  std::snprintf(expected, sizeof expected,
                "feed calibration %s: u=%.4fx%+.4f v=%.4fy%+.4f latency %.1f ms, %s eye\n"
                "  %-30s max |vitrd - table| %.4f, settles at %.0f ms\n"
                "dumped room map %s (%.1f%% of texels seen, %llu updates)\n"
                "surface %s: %zu plates not drawn (more than %d, or outside the texture)\n",
                "cam", 0.5, -0.25, 1.0, 0.125, 33.3, "right", "spring", 0.00012, 412.0, "r.png", 99.95,
                18446744073709551615ull, "a", size_t(3), 32);
  const ChildStreams r = inChild([] {
    say("process", Level::info, "feed calibration %s: u=%.4fx%+.4f v=%.4fy%+.4f latency %.1f ms, %s eye", "cam",
        0.5, -0.25, 1.0, 0.125, 33.3, "right");
    say("motion", Level::info, "  %-30s max |vitrd - table| %.4f, settles at %.0f ms", "spring", 0.00012, 412.0);
    say("dump", Level::info, "dumped room map %s (%.1f%% of texels seen, %llu updates)", "r.png", 99.95,
        18446744073709551615ull);
    say("spec", Level::warn, "surface %s: %zu plates not drawn (more than %d, or outside the texture)", "a",
        size_t(3), 32);
  });
  EXPECT_EQ(r.out, expected);
}

TEST(LogLines, ABuiltLineKeepsOneLineFeed) {
  const ChildStreams r = inChild([] {
    // A line feed is added only where the text does not already end in one. This text keeps its
    // single one, the next gains one, and "two\n\n" stays as it is, with its blank line.
    sayLine("status", Level::info, "dash=1 surfaces=1/1\n");
    sayLine("gl", Level::info, "GL 3.2 | llvmpipe");
    sayLine("status", Level::info, "two\n\n");
    // With TZO_LOG unset, debug lies below the default level, so this line must leave no trace in
    // the output.
    sayLine("status", Level::debug, "hidden\n");
  });
  EXPECT_EQ(r.out, "dash=1 surfaces=1/1\nGL 3.2 | llvmpipe\ntwo\n\n");
}

TEST(LogLines, LongLinesAreNotCut) {
  // Long enough to overrun a formatting buffer of a few kilobytes, so that a cut would show.
  const std::string name(5000, 'n');
  const ChildStreams r = inChild([&] { say("spec", Level::info, "surface %s removed", name.c_str()); });
  EXPECT_EQ(r.out, "surface " + name + " removed\n");
}

TEST(LogFilter, LevelsAndTags) {
  struct Case {
    const char* setting;
    const char* tag;
    Level level;
    bool shown;
  };
  // A setting is a list of words split at commas, with blanks around them dropped and empty ones
  // skipped. A level word sets the lowest level shown, and other words name the tags to show; with
  // no tag named, all tags pass. So "room,,warn," means tag room from warn up: its info line is
  // hidden and its warning shown. Tags compare whole, which is why "roomy" is not "room".
  const Case cases[] = {
      {"", "overlay", Level::info, true},
      {"", "overlay", Level::debug, false},
      {"debug", "overlay", Level::debug, true},
      {"warn", "overlay", Level::info, false},
      {"warn", "overlay", Level::warn, true},
      {"error", "spec", Level::warn, false},
      {"error", "spec", Level::error, true},
      {"overlay", "overlay", Level::info, true},
      {"overlay", "spec", Level::info, false},
      {"overlay", "spec", Level::error, true},  // a failure shows whatever tags are named
      {"overlay,spec", "spec", Level::info, true},
      {" debug , room ", "room", Level::debug, true},
      {" debug , room ", "roomy", Level::debug, false},
      {"room,,warn,", "room", Level::info, false},
      {"room,,warn,", "room", Level::warn, true},
      {"info,debug", "x", Level::debug, true},  // the last level named wins
  };
  for (const Case& c : cases) {
    // Parses the setting directly, so these cases need neither a child nor the environment.
    EXPECT_EQ(passes(parseFilter(c.setting), c.tag, c.level), c.shown)
        << "TZO_LOG=\"" << c.setting << "\", tag " << c.tag << ", level " << int(c.level);
  }
}

TEST(LogFilter, ReadFromTheEnvironmentForEveryStream) {
  // Both parts of "warn,overlay" have to work: the overlay info lines fall to the level, the spec
  // warnings to the tag. sayErr goes through the same filter as say.
  const ChildStreams r = inChild(
      [] {
        say("overlay", Level::info, "hidden info");
        say("overlay", Level::warn, "shown warn");
        sayErr("overlay", Level::info, "hidden start-up note");
        sayErr("overlay", Level::error, "shown start-up failure");
        say("spec", Level::warn, "hidden other tag");
        // A hidden once-site still reports its first time, for the event that may follow it.
        if (!sayOnce("spec", Level::warn, "hidden once")) std::printf("once-site refused\n");
      },
      {{"TZO_LOG", "warn,overlay"}});
  EXPECT_EQ(r.out, "shown warn\n");
  EXPECT_EQ(r.err, "shown start-up failure\n");
}

TEST(LogLines, FourThreadsNeverSplitALine) {
  constexpr int kThreads = 4, kLines = 20000;
  const ChildStreams r = inChild([&] {
    // Set explicitly because the child inherits its stdout from the test process, where it may be
    // fully buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // as the daemons run
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([t] {
        // Each thread has its own letter and length, 40 times a, 60 times b, 80 times c and 100
        // times d, so a line mixed from two threads cannot equal the text expected of one.
        const std::string text(40 + 20 * t, char('a' + t));
        for (int i = 0; i < kLines; i++) say("feed", Level::info, "%d %s %d", t, text.c_str(), i);
      });
    for (std::thread& t : threads) t.join();
  });
  EXPECT_EQ(r.err, "");  // nothing from a thread sanitizer either
  // Every line is one whole line of one thread, each thread's in its order.
  int next[kThreads] = {};
  const std::vector<std::string> lines = linesOf(r.out);
  // A split or lost line feed changes this count of 80000 before any line is compared.
  ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
  for (const std::string& line : lines) {
    // Works while thread numbers have one digit. An empty line gives the terminating zero byte, so
    // t is -48 and the range check stops it before it can index the array.
    const int t = line[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    std::string want = std::to_string(t);
    want += ' ';
    want.append(size_t(40 + 20 * t), char('a' + t));
    want += ' ';
    want += std::to_string(next[t]);
    // Comparing with the thread's next number catches a lost, doubled or reordered line as well as
    // a damaged one.
    ASSERT_EQ(line, want);
    next[t]++;
  }
}

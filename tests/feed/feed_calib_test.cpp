// The feed calibration file: accepted, refused and partly taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "room/feed.h"

using namespace tzo::vitrd;

namespace {

// mkstemp overwrites the six X in the array with the name it picked, so the returned string is the
// real path. Each call makes a new file that the caller has to unlink. The checks are EXPECT
// because ASSERT only compiles in functions returning void.
std::string writeTemp(const std::string& text) {
  char name[] = "/tmp/feed-calib-XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  return name;
}

}  // namespace

// Each row goes through a fresh FeedCalib, so no value carries over from the row before. A bad
// latency costs only itself: "500" still loads su 0.6 but leaves 14 ms, whereas su 0.1 rejects the
// whole line and its latency of 20 is dropped too.
TEST(FeedCalib, FileRules) {
  struct Case {
    const char* text;
    bool loaded;
    float su, latency;
    bool rightEye;
  } cases[] = {
      {"0.6 0.5 -1.0 0.5 20 0\n", true, 0.6f, 20, false},
      {"0.6 0.5 -1.0 0.5 20\n", true, 0.6f, 20, true},        // five numbers: the right eye
      {"0.6 0.5 -1.0 0.5 500 0\n", true, 0.6f, 14, false},    // latency out of range keeps 14 ms
      {"0.6 0.5 -1.0 0.5 2 1\n", true, 0.6f, 14, true},       // 2 is not strictly above 2
      {"0.1 0.5 -1.0 0.5 20 0\n", false, 0.5617f, 14, true},  // su 0.1: ignored entirely
      {"-2 0.5 -1.0 0.5 20 0\n", false, 0.5617f, 14, true},   // |su| not below 2
      {"0.6 0.5 -3.0 0.5 20 0\n", false, 0.5617f, 14, true},  // |sv| not below 3
      {"0.6 0.5 -1.0 0.5\n", false, 0.5617f, 14, true},       // four numbers
      {"", false, 0.5617f, 14, true},
      {"nan 0.5 -1 0.5 20\n", false, 0.5617f, 14, true},
      {"-0.6 0.5 1.0 0.5 20 7\n", true, -0.6f, 20, true},  // mirrored axes, any eye flag but 0
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    std::string path = writeTemp(k.text);
    FeedCalib c;
    c.loadFrom(path);
    EXPECT_EQ(c.loaded, k.loaded);
    EXPECT_FLOAT_EQ(c.su, k.su);
    EXPECT_FLOAT_EQ(c.latencyMs, k.latency);
    EXPECT_EQ(c.rightEye, k.rightEye);
    EXPECT_EQ(c.source, k.loaded ? path : "fallback");
    // The refused rows with six numbers carry an sv of -1.0 or -3.0, so finding -0.9998 shows that
    // nothing was stored before the refusal.
    if (!k.loaded) {
      EXPECT_FLOAT_EQ(c.sv, -0.9998f);
    }
    unlink(path.c_str());
  }
}

TEST(FeedCalib, AMissingFileOrADirectoryKeepsTheDefaults) {
  FeedCalib c;
  c.loadFrom("/nonexistent/feed.cfg");
  EXPECT_FALSE(c.loaded);
  c.loadFrom("/tmp");
  EXPECT_FALSE(c.loaded);
  EXPECT_EQ(c.source, "fallback");
}

TEST(FeedCalib, TheFileLivesUnderHome) {
  char dir[] = "/tmp/feed-home-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string home = dir;
  ASSERT_EQ(system(("mkdir -p " + home + "/.config/tzokit").c_str()), 0);
  std::FILE* f = std::fopen((home + "/.config/tzokit/feed.cfg").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("0.7 0.5 -1.1 0.5 30 1\n", f);
  std::fclose(f);
  // Copied into a string, since setenv may invalidate the pointer getenv returned.
  std::string old = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", dir, 1);
  FeedCalib c;
  c.load();
  // Restored before the first check on the result, so a failing one cannot leave later tests with
  // the temporary HOME.
  setenv("HOME", old.c_str(), 1);
  EXPECT_TRUE(c.loaded);
  EXPECT_EQ(c.source, home + "/.config/tzokit/feed.cfg");
  EXPECT_FLOAT_EQ(c.su, 0.7f);
  ASSERT_EQ(system(("rm -rf " + home).c_str()), 0);
}

// gizmod's main loop against vrsim: its three regimes, the re-layout threshold and the checks that
// keep an unusable scale from replacing a good one.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "gizmod_e2e.h"
#include "layout.h"

using namespace tzo::gizmod;

namespace {

// The status file's modification time, in nanoseconds.
int64_t statusWritten(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST_F(GizmodE2E, ClosedHiddenOrUntrackedDrawsNothing) {
  auto g = startDrawing();

  struct {
    const char* what;
    std::vector<std::vector<std::string>> ctl;
    std::string spec;
  } regimes[] = {
      {"spec closed", {}, "{\"open\": false}"},
      {"dashboard hidden", {{"dashboard", "off"}}, "{\"open\": true}"},
      // Waiting for a pose draws nothing either, and says so on the same schedule.
      {"no controller", {{"dashboard", "on"}, {"controller", "right", "--absent"}}, "{\"open\": true}"},
  };
  for (auto& r : regimes) {
    for (auto& c : r.ctl) ctlOk(c);
    writeDeviceSpec(r.spec);
    // Let the frame in flight land (on a loaded llvmpipe one can take far over 300 ms: wait until
    // the count holds still for a second) and the regime's first status arrive; then watch for
    // 2.5 s.
    EXPECT_TRUE(submitsSettled()) << r.what;
    int64_t last = statusWritten(out);
    EXPECT_TRUE(eventually(3000, [&] { return statusWritten(out) != last; })) << r.what;
    int64_t submitted = submits();
    GizmodStatus before = status();
    int64_t writtenBefore = statusWritten(out);
    sleepMs(2500);
    EXPECT_EQ(submits(), submitted) << r.what;
    GizmodStatus after = status();
    EXPECT_EQ(after.frames, before.frames) << r.what;
    EXPECT_GT(statusWritten(out), writtenBefore) << r.what << ": the status is rewritten every 2 s";
    EXPECT_TRUE(after.ok) << r.what;
    EXPECT_NE(after.text.find("\"fps\": 0.000000"), std::string::npos) << r.what << ": " << after.text;
  }
  // The controller comes back: frames resume, counted on from where they were.
  int64_t frames = status().frames;
  ctlOk({"controller", "right", "--present"});
  EXPECT_TRUE(eventually(3000, [&] { return status().frames > frames; })) << g->transcript();
}

TEST_F(GizmodE2E, AScaleChangeAboveTheThresholdReLaysOutAtOnce) {
  auto g = startDrawing();
  ASSERT_EQ(g->countLines("layout "), 1);

  writeDeviceSpec("{\"open\": true, \"scale\": 1.385}");
  Layout l = makeLayout(1.385f, 1.3125f);
  ASSERT_EQ(l.texH, 960) << "the box grows";
  std::string line = "layout " + std::to_string(l.texW) + "x" + std::to_string(l.texH) + " (scale 1.385)";
  ASSERT_GE(g->waitLine(line, 3000), 0) << g->transcript();
  EXPECT_GE(g->waitEvent("gizmod", "layout", {{"w", l.texW}, {"h", l.texH}}, 3000), 0);
  GizmodStatus s = status();
  EXPECT_EQ(s.texH, 960);
  EXPECT_NE(s.text.find("\"fps\": 0.000000, \"cpu_ms\": 0.000000"), std::string::npos) << s.text;

  writeDeviceSpec("{\"open\": true, \"scale\": 1.385005}");
  sleepMs(500);
  g->pump(10);
  EXPECT_EQ(g->countLines("layout "), 2) << "a change of 0.000005 keeps the layout";

  writeDeviceSpec("{\"open\": true, \"scale\": 1, \"nanoScale\": 1}");
  ASSERT_GE(g->waitEvent("gizmod", "layout", {{"w", 2112}, {"h", 792}, {"scale", 1.0}}, 3000), 0)
      << g->transcript();
  EXPECT_TRUE(eventually(3000, [&] {
    OverlayInfo o = overlay("gizmod.pod");
    return o.texW == 2112 && o.texH == 792 && o.mouseW == 1056 && o.mouseH == 792;
  }));
  s = status();
  EXPECT_EQ(s.texH, 792);
  EXPECT_NE(s.text.find("\"video\": [1356, 546, 320, 240]"), std::string::npos) << s.text;
}

TEST_F(GizmodE2E, AnUnusableScaleKeepsTheLayoutWithOneLine) {
  auto g = startDrawing();
  writeDeviceSpec("{\"open\": true, \"scale\": 9}");
  ASSERT_GE(g->waitLine("spec: scale 9 needs 2193.6 MB of render targets for 11648x4488, above the budget of "
                        "512 MB; keeping 1.3750",
                        3000),
            0)
      << g->transcript();
  writeDeviceSpec("{\"open\": true, \"scale\": 9, \"finish\": \"white\"}");
  writeDeviceSpec("{\"open\": true, \"scale\": 1e999}");
  ASSERT_GE(g->waitLine("spec: scale inf is not a finite number; keeping 1.3750", 3000), 0)
      << g->transcript();
  EXPECT_EQ(g->countLines("spec: scale 9"), 1);
  EXPECT_EQ(g->countLines("layout "), 1);
  int64_t before = submits();
  EXPECT_TRUE(eventually(3000, [&] { return submits() > before; })) << "the device is still drawn";
  EXPECT_FALSE(g->exited);
}

TEST_F(GizmodE2E, TheFrameRateLimitCapsTheMeasuredRate) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  writeDeviceSpec("{\"open\": true, \"scale\": 0.5, \"nanoScale\": 0.5}");
  auto g = startGizmod({"--fps", "4"});
  ASSERT_TRUE(eventually(5000, [&] { return status().fps > 0; })) << g->transcript();
  // The next status holds a rate measured over a whole second of drawn frames, after start-up.
  const double first = status().updated;
  GizmodStatus s;
  ASSERT_TRUE(eventually(5000, [&] { return (s = status()).updated > first && s.fps > 0; }))
      << g->transcript();
  const JVal* cpu = s.doc.get("cpu_ms");
  ASSERT_TRUE(cpu && cpu->kind == JVal::Number && cpu->number > 0) << s.text;
  // A frame lasts its own cost (what the daemon measured) or the limit's period, whichever is
  // longer. Raised to 10, the rate is near 1000 / max(100, cost); paced at 4 it could not pass 4,
  // which is below half of that whenever a frame costs under 125 ms. However loaded the machine,
  // the bound comes from the same frames as the rate.
  const double expected = 1000.0 / std::max(100.0, cpu->number);
  EXPECT_GT(s.fps, expected / 2) << "a limit below 10 is raised to 10: " << s.text;
  EXPECT_LE(s.fps, 10.5) << "a limit below 10 is raised to 10, not ignored: " << s.text;
}

// A runtime that stops answering (SIGSTOP) while the device is drawn: the status keeps being
// rewritten on its schedule, "ok" with fps 0 while no frame reaches the compositor, so a reader
// sees the daemon alive and idle; when the runtime resumes, frames count again.
TEST_F(GizmodE2E, WhileTheRuntimeIsStoppedTheStatusGoesOnWithFpsZero) {
  auto g = startDrawing();
  ASSERT_TRUE(eventually(10000, [&] { return status().fps > 0; })) << g->transcript();
  kill(vrsim->pid, SIGSTOP);
  std::vector<int64_t> writes;
  bool idle = false;
  for (int i = 0; i < 70; i++) {
    sleepMs(100);
    int64_t w = statusWritten(out);
    if (writes.empty() || w != writes.back()) writes.push_back(w);
    GizmodStatus s = status();
    idle = idle || (s.read && s.ok && s.fps == 0);
  }
  const int64_t frozenFrames = status().frames;
  kill(vrsim->pid, SIGCONT);
  EXPECT_GE(writes.size(), 3u) << "rewritten at least every 2 s over 7 s\n" << g->transcript();
  EXPECT_TRUE(idle) << status().text << "\n" << g->transcript();
  EXPECT_TRUE(eventually(15000, [&] { return status().frames > frozenFrames; })) << g->transcript();
  g->signal(SIGTERM);
  EXPECT_EQ(exitCode(*g, 10000), 0) << g->transcript();
}

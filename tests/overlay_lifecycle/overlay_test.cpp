// The overlay loss: what it resets on the surface, and how losses are counted (one per second at
// most, aged out after 30 s, three within 30 s end the process with the temporary exit code).
#include <gtest/gtest.h>

#include "process/signals.h"
#include "process/vitrd.h"

namespace {

constexpr uint64_t kSec = 1000000000ull;

struct LossFixture : ::testing::Test {
  Vitrd v;
  Surface s;

  void SetUp() override {
    g_quit = false;
    g_exitCode = 0;
    s.key = "vitrd.main";
  }
  void TearDown() override {
    g_quit = false;
    g_exitCode = 0;
  }
  // Loses the surface's overlay; the lines it printed.
  std::string lose(const std::string& reason) {
    testing::internal::CaptureStdout();
    v.loseOverlay(s, reason);
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace

TEST_F(LossFixture, ResetsTheSurfaceAndMarksAChange) {
  s.mouseScaleSet[0] = 48;
  s.mouseScaleSet[1] = 27;
  s.submitFails = 2;
  s.textureReported = true;
  s.hasFrame = true;
  s.writeIdx = 2;
  s.submitIdx = 1;
  s.cleared = {true, true, true};
  EXPECT_EQ(lose("overlay vanished"), "overlay vitrd.main lost (overlay vanished); recreating it\n");
  EXPECT_EQ(s.overlay, 0u);
  EXPECT_EQ(s.mouseScaleSet[0], 0);
  EXPECT_EQ(s.mouseScaleSet[1], 0);
  EXPECT_EQ(s.submitFails, 0);
  EXPECT_FALSE(s.textureReported);
  EXPECT_FALSE(s.hasFrame);
  EXPECT_EQ(s.writeIdx, 0);
  EXPECT_EQ(s.submitIdx, -1);
  EXPECT_EQ(s.cleared, (std::array<bool, 3>{false, false, false}));
  EXPECT_TRUE(v.redraw);
  EXPECT_TRUE(v.statusDirty);
  EXPECT_NE(v.changeNs, 0u);
  EXPECT_EQ(v.overlayLosses.size(), 1u);
  EXPECT_FALSE(g_quit.load());
}

TEST_F(LossFixture, CountsOncePerSecondWithinThirtySeconds) {
  struct {
    const char* what;
    std::vector<double> agoS;  // earlier counted losses, seconds before now, oldest first
    size_t counted;            // entries after this loss
    bool exits;
  } cases[] = {
      {"first loss", {}, 1, false},
      {"within a second of the last: the same event", {0.5}, 1, false},
      {"two earlier ones within 30 s: the third ends the process", {20, 1.5}, 3, true},
      {"one aged out", {31, 1.5}, 2, false},
      {"both aged out", {45, 31}, 1, false},
      {"the last one within a second keeps the count at two", {10, 0.2}, 2, false},
  };
  for (auto& c : cases) {
    SetUp();
    v.overlayLosses.clear();
    uint64_t now = monoNowNs();
    for (double ago : c.agoS) v.overlayLosses.push_back(now - uint64_t(ago * double(kSec)));
    std::string out = lose("SIGUSR2 test");
    EXPECT_EQ(v.overlayLosses.size(), c.counted) << c.what;
    EXPECT_EQ(g_quit.load(), c.exits) << c.what;
    EXPECT_EQ(g_exitCode.load(), c.exits ? 75 : 0) << c.what;
    std::string exitLine = "overlays keep failing (3 losses in 30 s); exiting for a fresh start\n";
    EXPECT_EQ(out.find(exitLine) != std::string::npos, c.exits) << c.what << ": " << out;
  }
}

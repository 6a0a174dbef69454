// The overlay lifecycle on its own part and a surface, against a fake runtime: what a loss resets
// on the surface, how losses are counted (one per second at most, aged out after 30 s, three within
// 30 s give the verdict on which the loop ends the process with the temporary exit code), keys held
// by a late creation or another application, and the wait at the runtime's overlay limit.
#include <gtest/gtest.h>

#include "../geometry/fake_overlay.h"
#include "daemon_signals.h"
#include "process/loop_steps.h"
#include "state/vitrd.h"
#include "steps/overlay_life.h"

using namespace tzo::vitrd;

namespace {

constexpr uint64_t kSec = 1000000000ull;

struct LossFixture : ::testing::Test {
  FakeOverlay fake;
  OverlayLife life;
  Gfx gfx;
  Surface s;

  void SetUp() override {
    resetStop();
    s = Surface{};
    s.key = "vitrd.main";
  }
  void TearDown() override { resetStop(); }
  // Loses the surface's overlay; the lines it printed.
  std::string lose(const std::string& reason) {
    testing::internal::CaptureStdout();
    loseOverlay(&fake, life, {gfx, nullptr}, s, reason, monoNowNs());
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace

TEST_F(LossFixture, ResetsTheSurfaceAndCountsTheLoss) {
  s.mouseScaleSet[0] = 48;
  s.mouseScaleSet[1] = 27;
  s.submitFails = 2;
  tzo::logging::changed(s.textureSaid, int64_t(0));  // the first texture was reported
  s.hasFrame = true;
  s.writeIdx = 2;
  s.submitIdx = 1;
  s.cleared = {true, true, true};
  EXPECT_EQ(lose("overlay vanished"), "overlay vitrd.main lost (overlay vanished); recreating it\n");
  EXPECT_EQ(s.overlay, 0u);
  EXPECT_EQ(s.mouseScaleSet[0], 0);
  EXPECT_EQ(s.mouseScaleSet[1], 0);
  EXPECT_EQ(s.submitFails, 0);
  EXPECT_TRUE(tzo::logging::changed(s.textureSaid, int64_t(0))) << "the next first texture is reported";
  EXPECT_FALSE(s.hasFrame);
  EXPECT_EQ(s.writeIdx, 0);
  EXPECT_EQ(s.submitIdx, -1);
  EXPECT_EQ(s.cleared, (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(life.losses.size(), 1u);
  EXPECT_FALSE(life.failing);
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
    life = OverlayLife{};
    uint64_t now = monoNowNs();
    for (double ago : c.agoS) life.losses.push_back(now - uint64_t(ago * double(kSec)));
    std::string out = lose("SIGUSR2 test");
    EXPECT_EQ(life.losses.size(), c.counted) << c.what;
    EXPECT_EQ(life.failing, c.exits) << c.what;
    EXPECT_FALSE(stopRequested()) << c.what << ": only the loop stops the daemon";
    takeOverlayVerdict(life);
    EXPECT_FALSE(life.failing) << c.what << ": the verdict is taken once";
    EXPECT_EQ(stopRequested(), c.exits) << c.what;
    EXPECT_EQ(exitStatus(stopCode()), c.exits ? 75 : 0) << c.what;
    std::string exitLine = "overlays keep failing (3 losses in 30 s); exiting for a fresh start\n";
    EXPECT_EQ(out.find(exitLine) != std::string::npos, c.exits) << c.what << ": " << out;
  }
}

namespace {

struct CreateFixture : LossFixture {
  void SetUp() override {
    LossFixture::SetUp();
    s.spec.name = "main";
  }
  std::string ensure(bool& ok) {
    testing::internal::CaptureStdout();
    ok = ensureOverlay(&fake, life, s, monoNowNs());
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace

// A creation that timed out while the runtime was stopped is carried out late: the key is then
// held by an overlay of this process, and the next attempt destroys it and creates it again.
TEST_F(CreateFixture, AKeyHeldByOurOwnLateCreationIsReclaimed) {
  FakeSteam& late = fake.add("vitrd.main");
  late.own = true;
  const uint64_t lateHandle = late.handle;
  bool ok = false;
  EXPECT_EQ(ensure(ok),
            "CreateOverlay(vitrd.main): the key was held by an overlay of this process (a late creation); "
            "destroyed it\ncreated overlay vitrd.main\n");
  ASSERT_TRUE(ok);
  EXPECT_NE(s.overlay, 0u);
  EXPECT_NE(s.overlay, lateHandle);
  EXPECT_EQ(fake.steam.size(), 1u);
  EXPECT_EQ(s.createFails, 0);
  EXPECT_TRUE(life.losses.empty());
}

// A key another application holds does not come free: each attempt (5 s apart) counts as a loss,
// so the third gives the verdict that ends the process with the temporary exit code.
TEST_F(CreateFixture, AKeyHeldBySomeoneElseEndsTheProcessAfterThreeAttempts) {
  fake.add("vitrd.main");  // not ours: the destroy is refused
  bool ok = true;
  EXPECT_EQ(ensure(ok), "CreateOverlay(vitrd.main): fake (retrying every 5 s)\n");
  EXPECT_FALSE(ok);
  EXPECT_EQ(ensure(ok), "") << "no attempt within 5 s";
  EXPECT_EQ(fake.creates, 1);
  for (int attempt = 2; attempt <= 3; attempt++) {
    s.lastCreateNs -= 6 * kSec;
    for (uint64_t& t : life.losses) t -= 6 * kSec;
    std::string out = ensure(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fake.creates, attempt);
    EXPECT_EQ(life.failing, attempt == 3) << attempt;
    if (attempt == 3) {
      EXPECT_EQ(out, "overlays keep failing (3 losses in 30 s); exiting for a fresh start\n");
    }
  }
  takeOverlayVerdict(life);
  EXPECT_EQ(exitStatus(stopCode()), 75);
  EXPECT_EQ(fake.steam.size(), 1u) << "the other application's overlay stays";
}

// An injected KeyInUse with nothing under the key is an ordinary failure: retried 5 s later and
// not counted as a loss.
TEST_F(CreateFixture, AKeyInUseWithNoOverlayUnderTheKeyIsRetriedWithoutALoss) {
  fake.keyInUseFaults = 1;
  bool ok = true;
  EXPECT_EQ(ensure(ok), "CreateOverlay(vitrd.main): fake (retrying every 5 s)\n");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(life.losses.empty());
  s.lastCreateNs -= 6 * kSec;
  EXPECT_EQ(ensure(ok), "created overlay vitrd.main\n");
  EXPECT_TRUE(ok);
}

// Surfaces past the runtime's overlay limit wait while one probe retries every 5 s: the limit is
// said once when met, not once per surface; a success or an overlay freed lets every waiting surface
// try again, and the limit met again is said again.
TEST_F(CreateFixture, PastTheOverlayLimitOneProbeRetriesWhileTheOthersWait) {
  fake.overlayLimit = 1;
  std::vector<Surface> more(5);
  for (size_t i = 0; i < more.size(); ++i) more[i].key = "vitrd.s" + std::to_string(i);
  uint64_t now = 100 * kSec;
  // One pass of the frame over the surfaces without an overlay: the lines and the creations made.
  auto pass = [&](std::vector<size_t> which) {
    const int before = fake.creates;
    testing::internal::CaptureStdout();
    for (size_t i : which) ensureOverlay(&fake, life, more[i], now);
    return std::make_pair(testing::internal::GetCapturedStdout(), fake.creates - before);
  };
  using Pass = std::pair<std::string, int>;
  EXPECT_EQ(pass({0, 1, 2, 3, 4}),
            Pass("created overlay vitrd.s0\nCreateOverlay(vitrd.s1): fake (retrying every 5 s)\n", 2))
      << "s2 to s4 wait behind the limit";
  now += kSec;
  EXPECT_EQ(pass({1, 2, 3, 4}), Pass("", 0)) << "nothing within 5 s";
  now += 5 * kSec;
  EXPECT_EQ(pass({1, 2, 3, 4}), Pass("", 1)) << "one probe, the first waiting surface, silent";
  EXPECT_EQ(more[1].lastCreateNs, now);
  EXPECT_EQ(more[2].lastCreateNs, 0u) << "s2 has never tried";
  for (int round = 0; round < 10; round++) {
    now += 5 * kSec;
    EXPECT_EQ(pass({1, 2, 3, 4}).second, 1) << "one creation per 5 s for all the surfaces past the limit";
  }

  // Room for one more: the probe succeeds and the waiting surfaces try again at once, until the
  // first of them meets the limit again, which is said again and starts a new wait.
  fake.overlayLimit = 2;
  now += 5 * kSec;
  EXPECT_EQ(pass({1, 2, 3, 4}),
            Pass("created overlay vitrd.s1\nCreateOverlay(vitrd.s2): fake (retrying every 5 s)\n", 2));
  EXPECT_TRUE(life.limitMet);

  // An overlay freed (one of ours destroyed) ends the wait as well.
  now += kSec;
  ASSERT_NE(more[0].overlay, 0u);
  loseOverlay(&fake, life, {gfx, nullptr}, more[0], "test", now);
  EXPECT_FALSE(life.limitMet);
  more[2].lastCreateNs = more[3].lastCreateNs = more[4].lastCreateNs = now - 6 * kSec;
  EXPECT_EQ(pass({2, 3, 4}),
            Pass("created overlay vitrd.s2\nCreateOverlay(vitrd.s3): fake (retrying every 5 s)\n", 2));
}

// The frame passes its turn's time, which can be earlier than the time a spec application in the
// same turn tried at: that is no time passed, and no second creation follows the first failure.
TEST_F(CreateFixture, AnEarlierTimeThanTheLastTryIsNoRetry) {
  fake.keyInUseFaults = 2;
  const uint64_t t = 50 * kSec;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ensureOverlay(&fake, life, s, t));
  EXPECT_FALSE(ensureOverlay(&fake, life, s, t - 1000));
  EXPECT_EQ(fake.creates, 1);
  EXPECT_FALSE(ensureOverlay(&fake, life, s, t + 5 * kSec)) << "the second injected failure";
  EXPECT_TRUE(ensureOverlay(&fake, life, s, t + 10 * kSec));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fake.creates, 3);
}

// The overlay life both daemons share: creation and the taking back of a key our own late creation
// left behind, the verdict on each texture hand-off, and the count of losses that ends a daemon.
#include "overlay_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../geometry/fake_overlay.h"

using namespace tzo;

namespace {

constexpr uint64_t kSec = 1000000000ull;
// The loss table subtracts ages of up to 45 s from this, so it must stay larger than them or the
// unsigned difference wraps.
constexpr uint64_t kT0 = 1000 * kSec;  // a monotonic time well past the start

}  // namespace

// The table separates three reasons for a taken key by what is registered under it. When it is our
// own overlay, the first creation is refused, the old overlay is destroyed and a second creation
// succeeds, hence 2 creates. In the other rows 1 create shows that nothing is retried. The last
// row keeps heldByOther false: KeyInUse alone does not prove that another application holds the
// key.
TEST(OverlayCreation, TakesBackOnlyAKeyItsOwnProcessHolds) {
  enum class Under { Nothing, OurLateOverlay, AnotherApp, NothingButKeyInUse };
  struct {
    const char* what;
    Under under;
    bool created;
    vr::EVROverlayError error;
    bool heldByOther;
    int creates;
    bool saysDestroyed;
  } cases[] = {
      {"a free key", Under::Nothing, true, vr::VROverlayError_None, false, 1, false},
      {"our own overlay from a creation carried out late", Under::OurLateOverlay, true, vr::VROverlayError_None,
       false, 2, true},
      {"another application's overlay", Under::AnotherApp, false, vr::VROverlayError_KeyInUse, true, 1, false},
      {"KeyInUse with nothing under the key", Under::NothingButKeyInUse, false, vr::VROverlayError_KeyInUse,
       false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOverlay ov;
    // Stays 0 when nothing was registered beforehand; the check against the new handle then only
    // says that it is not 0.
    uint64_t before = 0;
    if (c.under == Under::OurLateOverlay || c.under == Under::AnotherApp) {
      FakeSteam& s = ov.add("gizmod.pod");
      s.own = c.under == Under::OurLateOverlay;
      before = s.handle;
    }
    if (c.under == Under::NothingButKeyInUse) ov.keyInUseFaults = 1;

    // The capture ends before the checks, so gtest's own failure messages are not swallowed with
    // the output under test.
    testing::internal::CaptureStdout();
    OverlayCreation got = createOwnOverlay(&ov, "gizmod.pod", "name");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(got.handle != 0, c.created);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.keyHeldByOther, c.heldByOther);
    EXPECT_EQ(ov.creates, c.creates);
    EXPECT_EQ(out.find("destroyed it") != std::string::npos, c.saysDestroyed) << out;
    if (c.created) {
      // The one overlay under the key is the new one.
      FakeSteam* s = ov.byKey("gizmod.pod");
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->handle, got.handle);
      EXPECT_NE(got.handle, before);
      // A size of 1 shows that the old overlay was really removed, not merely hidden behind the
      // new one.
      EXPECT_EQ(ov.steam.size(), 1u);
    }
    if (c.under == Under::AnotherApp) {
      EXPECT_EQ(ov.byKey("gizmod.pod")->handle, before);  // left alone
    }
  }
}

TEST(OverlayCreation, AKeyWithLineBreaksIsLoggedOnOneLine) {
  FakeOverlay ov;
  // Marking the overlay as our own leads into the take-back, which logs the key.
  ov.add("a\nb").own = true;
  testing::internal::CaptureStdout();
  EXPECT_NE(createOwnOverlay(&ov, "a\nb", "name").handle, 0u);
  const std::string out = testing::internal::GetCapturedStdout();
  // With empty output, size() - 1 would wrap to npos, which is also what find returns, and the
  // next check would pass without any log line.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

// Without failures the wait does not apply, even 0 s after the recorded time. After a failure the
// limit is inclusive: 4.999 s is too early, 5 s is due.
TEST(OverlayCreation, FailedAttemptsAreRetriedFiveSecondsApart) {
  struct {
    int fails;
    double sinceLastS;
    bool due;
  } cases[] = {{0, 0, true}, {1, 0.1, false}, {1, 4.999, false}, {1, 5, true}, {7, 60, true}};
  for (const auto& c : cases) {
    CreateRetry r{c.fails, kT0};
    EXPECT_EQ(creationDue(r, kT0 + uint64_t(c.sinceLastS * double(kSec))), c.due)
        << c.fails << " fails, " << c.sinceLastS << " s since the last";
  }
}

// Giving up needs both a count and a duration. Five failures within 0.8 s are still Failed and the
// sixth at 1.2 s tips over; a fifth at 1.1 s tips over at once; four spread over 1.5 s do not. In
// the last row the success at 1.6 s clears the run: otherwise the failure at 2 s would be the
// fifth, 2 s after the first, and give KeepsFailing.
TEST(HandOff, AGoneOverlayAtOnceOtherErrorsOnlyWhenTheyPersist) {
  using V = HandOffVerdict;
  struct Step {
    vr::EVROverlayError error;
    double atS;
    V verdict;
  };
  const auto other = vr::VROverlayError_RequestFailed;
  struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"unknown overlay on the first failure", {{vr::VROverlayError_UnknownOverlay, 0, V::OverlayGone}}},
      {"invalid handle on the first failure", {{vr::VROverlayError_InvalidHandle, 0, V::OverlayGone}}},
      {"five failures within a second are kept",
       {{other, 0, V::Failed}, {other, 0.2, V::Failed}, {other, 0.4, V::Failed}, {other, 0.6, V::Failed},
        {other, 0.8, V::Failed}, {other, 1.2, V::KeepsFailing}}},
      {"the fifth failure more than a second after the first",
       {{other, 0, V::Failed}, {other, 0.1, V::Failed}, {other, 0.2, V::Failed}, {other, 0.3, V::Failed},
        {other, 1.1, V::KeepsFailing}}},
      {"a success starts a new run",
       {{other, 0, V::Failed}, {other, 0.5, V::Failed}, {other, 1, V::Failed}, {other, 1.5, V::Failed},
        {vr::VROverlayError_None, 1.6, V::Shown}, {other, 2, V::Failed}, {other, 2.1, V::Failed},
        {other, 2.2, V::Failed}, {other, 2.3, V::Failed}, {other, 2.4, V::Failed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One run carries the count and start time through all steps of a case; a fresh one per case
    // keeps failures from leaking into the next.
    HandOffRun run;
    int i = 0;
    for (const Step& s : c.steps)
      EXPECT_EQ(judgeHandOff(run, s.error, kT0 + uint64_t(s.atS * double(kSec))), s.verdict) << "step " << i++;
  }
}

TEST(HandOff, TheTextureIsTheSharedHandleInGammaSpace) {
  struct Recording : FakeOverlay {
    vr::Texture_t seen{};
    vr::VROverlayHandle_t on = 0;
    vr::EVROverlayError SetOverlayTexture(vr::VROverlayHandle_t h, const vr::Texture_t* t) override {
      on = h;
      // Copies the struct, since the pointer need not stay valid after the call returns.
      seen = *t;
      return vr::VROverlayError_None;
    }
  } ov;
  // The handle needs more than 32 bits, so a narrowing conversion on the way would show.
  EXPECT_EQ(handOffTexture(&ov, 42, 0x1234567890ull), vr::VROverlayError_None);
  EXPECT_EQ(ov.on, 42u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ov.seen.handle), 0x1234567890ull);
  EXPECT_EQ(ov.seen.eType, vr::TextureType_SharedTextureHandle);
  EXPECT_EQ(ov.seen.eColorSpace, vr::ColorSpace_Gamma);
}

// The limits are checked from both sides: a loss 0.5 s after the last is not added, one exactly 1
// s after is; 31 s old entries are dropped, 20 s old ones kept. With {31, 1.5} the first goes and
// the new one joins, leaving 2, one short of a fresh start.
TEST(OverlayLosses, ThreeCountedWithinThirtySecondsMeanAFreshStart) {
  struct {
    const char* what;
    std::vector<double> agoS;  // earlier counted losses, seconds before now, oldest first
    size_t counted;            // entries afterwards
    bool keepsFailing;
  } cases[] = {
      {"first loss", {}, 1, false},
      {"within a second of the last: the same event", {0.5}, 1, false},
      {"two earlier ones within 30 s", {20, 1.5}, 3, true},
      {"one aged out", {31, 1.5}, 2, false},
      {"both aged out", {45, 31}, 1, false},
      {"a second after the last counts", {10, 1}, 3, true},
      {"the last within a second keeps the count at two", {10, 0.2}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::deque<uint64_t> losses;
    for (double ago : c.agoS) losses.push_back(kT0 - uint64_t(ago * double(kSec)));
    EXPECT_EQ(countOverlayLoss(losses, kT0), c.keepsFailing);
    EXPECT_EQ(losses.size(), c.counted);
    // Only growth beyond the earlier entries proves by itself that this loss was appended; with
    // {10, 0.2} the last entry is still the older one.
    if (c.counted > c.agoS.size()) {
      EXPECT_EQ(losses.back(), kT0);
    }
  }
}

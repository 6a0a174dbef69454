// A surface's cover and plates across spec applications: when the cover animation carries on,
// restarts or drops, when a removed cover fades out in its last shapes, when a morph starts, and
// how the writer's appearance and exit times become start times.
#include "steps/apply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/vitrd.h"
#include "steps/cover_shapes.h"

using namespace tzo::vitrd;

namespace {

// Monotonic times here are in nanoseconds and the specs' wall times in milliseconds, so a writer's
// offset is multiplied by this before it is compared with a start time.
constexpr uint64_t kMs = 1000000;
// 100 seconds in nanoseconds, so a start moved back by up to two seconds stays well above zero;
// the WallShifted test covers the low clock with a now of 500 ms.
constexpr uint64_t kT0 = 100000 * kMs;  // monotonic "now" of the first application
constexpr double kWall = 1.8e12;        // wall-clock ms at kT0

ShapeSpec shape(float x, float y, float w, float h, float r = 4) { return {x, y, w, h, r}; }

// A window without a shape list counts as covered over its whole 400 by 200 texture, so this spec
// has a cover although it names no shapes.
SurfSpec surf(bool visible = true) {
  SurfSpec s;
  s.name = "s";
  s.overlayKey = "valve.steam.gamepadui.main";
  s.texW = 400;
  s.texH = 200;
  s.material = "window";
  s.visible = visible;
  return s;
}

// hasShapes stays true even for an empty list, which is how a test takes the cover off a surface
// that is still visible. With the flag false the whole window would be covered instead.
SurfSpec withShapes(std::vector<ShapeSpec> shapes) {
  SurfSpec s = surf();
  s.hasShapes = true;
  s.shapes = std::move(shapes);
  return s;
}

struct Cover : ::testing::Test {
  Surface u;

  // The wall time stays at kWall unless a test passes another, even when now moves on, so a
  // writer's time of kWall + 100 means 100 ms after this call's now. The last two arguments leave
  // reduce motion off and the phase unpinned.
  void apply(const SurfSpec& s, uint64_t now, double wall = kWall) { applyCover(u, s, now, wall, false, -1); }
  // Runs the cover animation to `now`.
  void step(uint64_t now) { u.surfacePhase.step(now, false); }
};

TEST_F(Cover, ANewSurfaceAppearsAtOnceOrSpringsUpWhenItMaterializes) {
  apply(surf(), kT0);
  EXPECT_TRUE(u.surfacePhase.on);
  EXPECT_EQ(u.surfacePhase.value, 1);
  EXPECT_TRUE(u.surfacePhase.spring);

  // The materializing case needs a surface of its own, because u already has its cover at 1 and
  // would not appear anew.
  Surface m;
  SurfSpec s = surf();
  s.phaseSpec.materialize = true;
  s.phaseSpec.phase = 0.8f;
  s.phaseSpec.phaseMs = 200;
  applyCover(m, s, kT0, kWall, false, -1);
  EXPECT_EQ(m.surfacePhase.value, 0);
  EXPECT_FLOAT_EQ(m.surfacePhase.target, 0.8f);
  EXPECT_EQ(m.surfacePhase.durMs, 200);
  EXPECT_EQ(m.surfacePhase.t0, kT0);

  // Not covered (no shapes and not a window): the cover's target is 0.
  Surface n;
  SurfSpec bare = surf();
  bare.material = "liquid";
  applyCover(n, bare, kT0, kWall, false, -1);
  EXPECT_EQ(n.surfacePhase.target, 0);
}

TEST_F(Cover, TheWritersAppearanceTimeDelaysOrAdvancesTheStartWithinTwoSeconds) {
  struct Case {
    double aheadMs;
    int64_t shiftMs;
  } cases[] = {{500, 500}, {-300, -300}, {1999, 1999}, {5000, 0}, {-2000, 0}};
  // The limit itself is refused: 1999 ms shifts the start, while -2000 and 5000 ms fall back to
  // the time of the application instead of being cut down to the limit.
  for (const Case& c : cases) {
    Surface m;
    SurfSpec s = surf();
    s.phaseSpec.materialize = true;
    s.phaseSpec.appearAt = kWall + c.aheadMs;
    applyCover(m, s, kT0, kWall, false, -1);
    // Both times are made signed before subtracting, so that a start in the past gives a negative
    // difference: -300 ms compares as -300000000 ns.
    EXPECT_EQ(int64_t(m.surfacePhase.t0) - int64_t(kT0), c.shiftMs * int64_t(kMs)) << c.aheadMs;
  }
  // Without "materialize" the time is not used.
  Surface plain;
  SurfSpec s = surf();
  s.phaseSpec.appearAt = kWall + 500;
  applyCover(plain, s, kT0, kWall, false, -1);
  EXPECT_EQ(plain.surfacePhase.t0, kT0);

  // A delayed start keeps the spring at 0 until its time, then it rises.
  Surface d;
  s.phaseSpec.materialize = true;
  applyCover(d, s, kT0, kWall, false, -1);
  // The start lies at kT0 + 500 ms, so this step comes 100 ms before it and the next one 100 ms
  // after it.
  d.surfacePhase.step(kT0 + 400 * kMs, false);
  EXPECT_EQ(d.surfacePhase.value, 0);
  d.surfacePhase.step(kT0 + 600 * kMs, false);
  EXPECT_GT(d.surfacePhase.value, 0);
}

TEST_F(Cover, HidingDropsTheCoverAtOnceUnlessArmed) {
  apply(surf(), kT0);
  SurfSpec armed = surf(false);
  armed.armed = true;
  apply(armed, kT0 + 100 * kMs);
  EXPECT_TRUE(u.surfacePhase.on);
  EXPECT_EQ(u.surfacePhase.value, 1) << "an armed surface keeps its cover running";
  EXPECT_FALSE(u.redrawSurface);

  // Hiding sets value and target to 0 together and holds no exit shapes, unlike an emptied shape
  // list on a visible surface, which fades out.
  apply(surf(false), kT0 + 200 * kMs);
  EXPECT_EQ(u.surfacePhase.value, 0);
  EXPECT_EQ(u.surfacePhase.target, 0);
  EXPECT_TRUE(u.redrawSurface) << "rendered once more so the old glass does not stay on screen";
  EXPECT_TRUE(u.exitShapes.empty());

  // Shown again: it starts afresh (here at once, without materialize).
  u.redrawSurface = false;
  apply(surf(), kT0 + 300 * kMs);
  EXPECT_EQ(u.surfacePhase.value, 1);
  EXPECT_EQ(u.surfacePhase.t0, kT0 + 300 * kMs);
}

TEST_F(Cover, RemovedShapesFadeOutInTheirLastLayoutAndComingBackCancelsTheFade) {
  apply(withShapes({shape(10, 10, 100, 50), shape(200, 10, 80, 40)}), kT0);
  // The new spec holds no shapes, so the layout to fade out has to be kept apart in exitShapes
  // until the fade ends or a cover returns.
  apply(withShapes({}), kT0 + 100 * kMs);
  ASSERT_EQ(u.exitShapes.size(), 2u);
  EXPECT_EQ(u.exitShapes[1].x, 200);
  EXPECT_EQ(u.surfacePhase.target, 0);
  EXPECT_EQ(u.surfacePhase.from, 1) << "the fade continues from where the cover was";

  // Part-way down, the drawn cover is still the old layout.
  step(kT0 + 200 * kMs);
  // Both bounds make sure the fade is really under way; at 0 or 1 the last check could not tell a
  // continued run from a restarted one.
  const float partWay = u.surfacePhase.value;
  ASSERT_GT(partWay, 0.002f);
  ASSERT_LT(partWay, 1);
  EXPECT_EQ(coverShapeList(u, kT0 + 200 * kMs, false, -1).size(), 2u);

  apply(withShapes({shape(0, 0, 50, 50)}), kT0 + 200 * kMs);
  EXPECT_TRUE(u.exitShapes.empty());
  EXPECT_EQ(u.surfacePhase.target, 1);
  EXPECT_EQ(u.surfacePhase.from, partWay) << "springs up again from where it was, not from 0";
}

TEST_F(Cover, MorphStartsOnlyForARealChangeWithAKnownTokenAndTheSameCount) {
  // The defaults ask for a morph with a known token on each call, so where no morph follows, the
  // shapes are the reason.
  auto morphing = [](std::vector<ShapeSpec> shapes, const char* token = "snappy", double at = kWall + 100) {
    SurfSpec s = withShapes(std::move(shapes));
    s.morphActive = true;
    s.morphToken = token;
    s.morphAt = at;
    return s;
  };
  apply(morphing({shape(10, 10, 100, 50)}), kT0);
  EXPECT_EQ(u.morphRow, nullptr) << "a new surface does not morph";

  apply(morphing({shape(10.4f, 10, 100, 50)}), kT0 + 10 * kMs);
  EXPECT_EQ(u.morphRow, nullptr) << "0.4 px is the same layout";

  // The 10.4 of the previous application was taken over although it started no morph, so the move
  // is 0.6 px here, not 1 px from the first layout, and that is enough to count as a change.
  apply(morphing({shape(11, 10, 100, 50)}), kT0 + 20 * kMs, kWall);
  ASSERT_NE(u.morphRow, nullptr);
  EXPECT_STREQ(u.morphRow->name, "snappy");
  ASSERT_EQ(u.morphFrom.size(), 1u);
  EXPECT_FLOAT_EQ(u.morphFrom[0].x, 10.4f) << "the morph starts from the shapes as drawn";
  EXPECT_EQ(u.morphStartNs, kT0 + 20 * kMs + 100 * kMs) << "at the writer's time";

  // Unchanged shapes leave the running morph alone.
  apply(morphing({shape(11, 10, 100, 50)}), kT0 + 30 * kMs);
  EXPECT_NE(u.morphRow, nullptr);

  apply(morphing({shape(11, 10, 100, 50), shape(200, 10, 50, 50)}), kT0 + 40 * kMs);
  EXPECT_EQ(u.morphRow, nullptr) << "another number of shapes clears the morph";
  EXPECT_TRUE(u.morphFrom.empty());

  // The count stays at two and the first shape moves a full pixel, so the token alone is what
  // prevents the morph.
  apply(morphing({shape(12, 10, 100, 50), shape(200, 10, 50, 50)}, "no-such-token"), kT0 + 50 * kMs);
  EXPECT_EQ(u.morphRow, nullptr) << "an unknown token starts no morph";
}

TEST_F(Cover, AWindowWithoutShapesMorphsFromTheWholeSurface) {
  SurfSpec s = surf();
  apply(s, kT0);
  // The whole-window cover counts as one shape of 400 by 200, which matches the single shape here;
  // two shapes would break the rule of equal counts.
  SurfSpec shaped = withShapes({shape(50, 20, 100, 60)});
  shaped.morphActive = true;
  shaped.morphToken = "morph-open";
  shaped.morphAt = kWall;
  apply(shaped, kT0 + 10 * kMs);
  ASSERT_NE(u.morphRow, nullptr);
  ASSERT_EQ(u.morphFrom.size(), 1u);
  EXPECT_EQ(u.morphFrom[0].w, 400);
  EXPECT_EQ(u.morphFrom[0].h, 200);

  // Halfway through the blend every field lies between the two layouts; at the settle time the
  // target is reached.
  const uint64_t start = u.morphStartNs;
  std::vector<ShapeSpec> mid = coverShapeList(u, start + 100 * kMs, false, -1);
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_GT(mid[0].w, 100);
  EXPECT_LT(mid[0].w, 400);
  std::vector<ShapeSpec> end = coverShapeList(u, start + 607 * kMs, false, -1);
  EXPECT_FLOAT_EQ(end[0].w, 100);
  EXPECT_FLOAT_EQ(end[0].x, 50);
  // Under reduce motion the morph is linear over 180 ms.
  std::vector<ShapeSpec> reduced = coverShapeList(u, start + 90 * kMs, true, -1);
  // 90 of 180 ms is half the way, so the width is 400 + (100 - 400) * 0.5 = 250.
  EXPECT_FLOAT_EQ(reduced[0].w, 250);
}

TEST(CoverShapes, HeldShapesLastUntilTheFadeEndsAndWarningsPrintOnce) {
  Surface u;
  u.spec = withShapes({});
  u.exitShapes = {shape(1, 2, 30, 40)};
  u.surfacePhase.start(0.5f, kT0);
  EXPECT_EQ(coverShapes(u, kT0, false, -1).size(), 1u);
  // This call also changes the surface by emptying exitShapes, so the unpinned call has to come
  // before it.
  EXPECT_EQ(coverShapes(u, kT0, false, 0).size(), 0u) << "a --phase pin of 0 means faded out";
  EXPECT_TRUE(u.exitShapes.empty()) << "dropped once the cover has faded out";

  Surface many;
  std::vector<ShapeSpec> ten;
  for (int i = 0; i < 10; i++) ten.push_back(shape(float(i * 20), 0, 10, 10));
  many.spec = withShapes(ten);
  many.spec.name = "m";
  // Capturing starts before the first call and spans the repeated ones, so the exact comparison at
  // the end fails if a warning is missing or printed twice.
  testing::internal::CaptureStdout();
  EXPECT_EQ(coverShapes(many, kT0, false, -1).size(), 8u);
  coverShapes(many, kT0, false, -1);
  Surface bare;
  bare.spec = surf();
  bare.spec.name = "b";
  bare.spec.material = "liquid";
  EXPECT_TRUE(coverShapes(bare, kT0, false, -1).empty());
  coverShapes(bare, kT0, false, -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "surface m: 10 cover shapes, drawing the first 8\n"
            "surface b (material liquid) came without cover shapes; drawing no cover\n");
}

// A refused shift yields the unshifted time. Zero must not come out, since a plate's exitStartNs
// of 0 means that it has no exit.
TEST(WallShifted, OnlyTimesWithinTwoSecondsAreTrustedAndTheResultIsNeverZero) {
  EXPECT_EQ(wallShifted(kT0, kWall + 1500, kWall), kT0 + 1500 * kMs);
  EXPECT_EQ(wallShifted(kT0, kWall - 1500, kWall), kT0 - 1500 * kMs);
  EXPECT_EQ(wallShifted(kT0, kWall + 2000, kWall), kT0);
  // Every ordered comparison with NaN is false, so a check that only rejects offsets that are too
  // large would let it through; it has to count as out of range.
  EXPECT_EQ(wallShifted(kT0, std::numeric_limits<double>::quiet_NaN(), kWall), kT0);
  // Just after boot the monotonic clock is below the shift.
  EXPECT_EQ(wallShifted(500 * kMs, kWall - 1500, kWall), 1u);
}

// Plates ---------------------------------------------------------------------------------------

PlateSpec plate(const std::string& id, const char* material = "liquid") {
  PlateSpec p;
  p.id = id;
  p.material = material;
  p.w = p.h = 20;
  return p;
}

struct Plates : ::testing::Test {
  Surface u;
  void apply(std::vector<PlateSpec> plates, uint64_t now, double wall = kWall) {
    // applyPlates reads the plates from the surface's own spec, so they must be stored there
    // first. applyCover takes the new spec as an argument instead, because fades and morphs start
    // from the shapes the surface had before.
    u.spec.plates = std::move(plates);
    applyPlates(u, now, wall);
  }
  // at() throws when the slot does not exist, so a missing plate fails the test instead of reading
  // past the end.
  const PlateSlot& slot(size_t i) { return u.plateSlots.at(i); }
};

TEST_F(Plates, SlotsFollowTheSpecOrderAndCarryTheirAnimationById) {
  PlateSpec a = plate("a", "window"), b = plate("b", "thick"), c = plate("c");
  c.phaseSpec.materialize = true;
  apply({a, b, c}, kT0);
  ASSERT_EQ(u.plateSlots.size(), 3u);
  EXPECT_TRUE(slot(0).phase.spring);
  EXPECT_TRUE(slot(1).phase.spring);
  EXPECT_FALSE(slot(2).phase.spring) << "other materials ramp linearly";
  EXPECT_EQ(slot(2).phase.value, 0);
  EXPECT_EQ(slot(2).phase.target, 1);

  // c half-way up, then retargeted: the run continues from its value.
  u.plateSlots[2].phase.step(kT0 + 125 * kMs, false);
  // The ramp is linear, so reaching 0.5 after 125 ms means the full run takes 250 ms when the spec
  // gives no duration.
  ASSERT_NEAR(slot(2).phase.value, 0.5f, 1e-4);
  c.phaseSpec.phase = 0.2f;
  // c moves from slot 2 to slot 0 here, so a match by position would hand it the animation of a; b
  // is left out to lose its slot.
  apply({c, a}, kT0 + 125 * kMs);
  ASSERT_EQ(u.plateSlots.size(), 2u);
  EXPECT_EQ(slot(0).spec.id, "c");
  EXPECT_NEAR(slot(0).phase.from, 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(slot(0).phase.target, 0.2f);

  // b left the spec and vanished with its slot; coming back it starts afresh.
  b.phaseSpec.materialize = true;
  apply({c, a, b}, kT0 + 200 * kMs);
  EXPECT_EQ(slot(2).phase.value, 0);
  EXPECT_EQ(slot(2).phase.t0, kT0 + 200 * kMs);
}

TEST_F(Plates, AppearanceTimeShiftsOnlyANewMaterializingPlate) {
  PlateSpec p = plate("p");
  p.phaseSpec.materialize = true;
  p.phaseSpec.appearAt = kWall + 300;
  apply({p}, kT0);
  EXPECT_EQ(slot(0).phase.t0, kT0 + 300 * kMs);
  p.phaseSpec.appearAt = kWall + 900;
  // If the new time were used, the start would move to kT0 + 910 ms.
  apply({p}, kT0 + 10 * kMs);
  EXPECT_EQ(slot(0).phase.t0, kT0 + 300 * kMs) << "an existing plate keeps its start";
}

TEST_F(Plates, AnUnchangedExitTimeKeepsTheExitStart) {
  PlateSpec p = plate("p");
  p.exitAt = kWall + 400;
  p.exitMs = 250;
  apply({p}, kT0);
  EXPECT_EQ(slot(0).exitStartNs, kT0 + 400 * kMs);

  // Re-applied later with the same exitAt: the wall clock moved on, the exit start does not.
  apply({p}, kT0 + 300 * kMs, kWall + 300);
  EXPECT_EQ(slot(0).exitStartNs, kT0 + 400 * kMs);

  p.exitAt = kWall + 1000;
  apply({p}, kT0 + 500 * kMs, kWall + 500);
  // The writer's time is 1000 - 500 = 500 ms ahead of this call's wall clock, and added to a now
  // of kT0 + 500 ms that gives kT0 + 1000 ms.
  EXPECT_EQ(slot(0).exitStartNs, kT0 + 1000 * kMs);

  p.exitAt = kWall + 60000;  // too far ahead to trust: now
  apply({p}, kT0 + 600 * kMs, kWall + 600);
  EXPECT_EQ(slot(0).exitStartNs, kT0 + 600 * kMs);

  // An exit time of 0 withdraws the exit, even one whose start has already been set.
  p.exitAt = 0;
  apply({p}, kT0 + 700 * kMs, kWall + 700);
  EXPECT_EQ(slot(0).exitStartNs, 0u);
}

}  // namespace

// A surface's texture layout and its slab slots across spec applications: placement order,
// updates in place, retirement and revival within 0.6 s, re-packing, and once-per-id reports.
#include "steps/slab_sync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "state/vitrd.h"

using namespace tzo::vitrd;

namespace {

constexpr uint64_t kMs = 1000000;
constexpr uint64_t kT0 = 10000 * kMs;

SlabSpec slab(const std::string& id, float w, float h) {
  SlabSpec s;
  s.id = id;
  s.w = w;
  s.h = h;
  return s;
}

// A 400 x 200 px window drawn at scale 1: backdrop 400 x 200, texture 480 rows, atlas rows 202..480.
struct SlabFixture : ::testing::Test {
  Surface s;
  Options opt;
  Spec spec;
  std::string printed;

  SlabFixture() {
    opt.scale = 1;
    s.spec.name = "s";
    s.spec.overlayKey = "k";
    s.spec.texW = 400;
    s.spec.texH = 200;
  }

  bool sync(std::vector<SlabSpec> slabs, uint64_t now) {
    s.spec.slabs = std::move(slabs);
    testing::internal::CaptureStdout();
    const bool resized = syncSlots(s, opt, spec, now);
    std::fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    return resized;
  }

  // Active slots as "id@x,y" in list order.
  std::string active() const {
    std::string o;
    for (const SlabSlot& a : s.slabSlots)
      o += (o.empty() ? "" : " ") + a.spec.id + "@" + std::to_string(a.x) + "," + std::to_string(a.y);
    return o;
  }
  std::string fading() const {
    std::string o;
    for (const SlabSlot& a : s.fadingSlots)
      o += (o.empty() ? "" : " ") + a.spec.id + "@" + std::to_string(a.x) + "," + std::to_string(a.y);
    return o;
  }
};

TEST(SurfaceLayout, BackdropAtlasRowsAndScale) {
  struct {
    int w, h;
    float scale;
    bool atlas;
    int bw, bh, texH;
  } cases[] = {
      {1920, 1080, 0.75f, true, 1440, 810, 1632},
      {1920, 1080, 0.75f, false, 1440, 810, 810},
      {100, 50, 0.25f, true, 25, 13, 288},  // the atlas is at least 256 rows
      {1, 8192, 0.25f, true, 1, 8192, 9248},  // and at most 1024
      {1280, 720, 1.5f, true, 1920, 1080, 2112},
  };
  for (const auto& c : cases) {
    const SurfaceLayout l = surfaceLayout(c.w, c.h, c.scale, c.atlas);
    EXPECT_EQ(l.backdropW, c.bw) << c.w << "x" << c.h;
    EXPECT_EQ(l.backdropH, c.bh) << c.w << "x" << c.h;
    EXPECT_EQ(l.texHeight, c.texH) << c.w << "x" << c.h;
    EXPECT_EQ(l.texHeight % 32 == 0, c.atlas) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(l.scale, float(c.bw) / float(c.w));
  }
}

TEST_F(SlabFixture, TheDemoWindowGetsItsAtlasBelowTheBackdrop) {
  Spec demo;
  std::string err;
  ASSERT_TRUE(parseSpec(kDemoSpec, demo, err));
  s.spec = demo.surfaces[0];
  const std::vector<SlabSpec> slabs = demo.surfaces[0].slabs;
  opt.scale = 0.75f;
  EXPECT_TRUE(sync(slabs, kT0));
  EXPECT_EQ(printed, "layout main -> valve.steam.gamepadui.main 1440x1632, backdrop 1440x810 (scale 0.7500)\n");
  EXPECT_EQ(s.texWidth, 1440);
  EXPECT_EQ(s.texHeight, 1632);
  EXPECT_EQ(s.eyes, 1);
  EXPECT_EQ(s.atlas.top, 812);
  EXPECT_EQ(s.atlas.bottom, 1632);
  // Tallest first: play (195 x 54), tabs (450 x 48), hdr-back (158 x 45), all on the first shelf.
  EXPECT_EQ(active(), "play@0,812 tabs@197,812 hdr-back@649,812");
  EXPECT_EQ(s.slabSlots[2].w, 158);
  EXPECT_EQ(s.slabSlots[2].h, 45);
  // The same spec again changes nothing.
  EXPECT_FALSE(sync(slabs, kT0 + 50 * kMs));
  EXPECT_EQ(printed, "");
  EXPECT_EQ(active(), "play@0,812 tabs@197,812 hdr-back@649,812");
}

TEST_F(SlabFixture, AnAtlasOnceGivenStays) {
  s.spec.material = "panel";
  EXPECT_TRUE(sync({}, kT0));
  EXPECT_FALSE(s.hasAtlas);
  EXPECT_EQ(s.texHeight, 200);
  EXPECT_TRUE(s.atlas.shelves.empty());
  EXPECT_TRUE(sync({slab("a", 100, 40)}, kT0));
  EXPECT_TRUE(s.hasAtlas);
  EXPECT_EQ(s.texHeight, 480);
  EXPECT_EQ(active(), "a@0,202");
  EXPECT_FALSE(sync({}, kT0 + kMs));
  EXPECT_EQ(s.texHeight, 480);
  EXPECT_EQ(fading(), "a@0,202");
}

TEST_F(SlabFixture, EyesFollowMonoAndBothStereoFlags) {
  s.spec.stereo = true;
  spec.stereo = true;
  EXPECT_TRUE(sync({slab("a", 100, 40)}, kT0));
  EXPECT_EQ(s.eyes, 2);
  EXPECT_EQ(printed, "layout s -> k 400x480, backdrop 400x200 (scale 1.0000)\n");
  spec.stereo = false;
  EXPECT_TRUE(sync({slab("a", 100, 40)}, kT0 + kMs));
  EXPECT_EQ(s.eyes, 1);
  opt.mono = true;
  spec.stereo = true;
  EXPECT_FALSE(sync({slab("a", 100, 40)}, kT0 + 2 * kMs));
  EXPECT_EQ(s.eyes, 1);
  // A new scale rebuilds the layout and every slot with it.
  opt.scale = 0.5f;
  EXPECT_TRUE(sync({slab("a", 100, 40)}, kT0 + 3 * kMs));
  EXPECT_EQ(printed, "layout s -> k 200x384, backdrop 200x100 (scale 0.5000)\n");
  EXPECT_EQ(active(), "a@0,102");
  EXPECT_EQ(s.slabSlots[0].w, 50);
  EXPECT_EQ(fading(), "");
}

TEST_F(SlabFixture, NewSlabsArePlacedTallestFirstThenById) {
  sync({slab("b", 100, 40), slab("a", 100, 40), slab("c", 100, 60), slab("a", 300, 300)}, kT0);
  // A repeated id is the same slab: its first entry counts.
  EXPECT_EQ(active(), "c@0,202 a@102,202 b@204,202");
  EXPECT_EQ(printed, "layout s -> k 400x480, backdrop 400x200 (scale 1.0000)\n");
}

TEST_F(SlabFixture, SlotsAreUpdatedInPlace) {
  SlabSpec a = slab("a", 100, 40);
  a.x = 10, a.y = 20, a.placed = true;
  a.phaseSpec.materialize = true;
  sync({a}, kT0);
  ASSERT_EQ(s.slabSlots.size(), 1u);
  EXPECT_EQ(s.slabSlots[0].placedNs, kT0);
  EXPECT_EQ(s.slabSlots[0].phase.value, 0);
  EXPECT_EQ(s.slabSlots[0].phase.target, 1);
  EXPECT_FALSE(s.slabSlots[0].phase.spring);

  a.material = "thick";
  a.phaseSpec.phase = 0.5f;
  a.phaseSpec.phaseMs = 300;
  sync({a}, kT0 + 100 * kMs);
  EXPECT_EQ(s.slabSlots[0].placedNs, kT0);  // same place
  EXPECT_EQ(s.slabSlots[0].spec.material, "thick");
  EXPECT_TRUE(s.slabSlots[0].phase.spring);
  EXPECT_EQ(s.slabSlots[0].phase.target, 0.5f);
  EXPECT_EQ(s.slabSlots[0].phase.durMs, 300);
  EXPECT_EQ(s.slabSlots[0].phase.t0, kT0 + 100 * kMs);

  a.x = 11;
  sync({a}, kT0 + 200 * kMs);
  EXPECT_EQ(s.slabSlots[0].placedNs, kT0 + 200 * kMs);
  a.placed = false;
  sync({a}, kT0 + 300 * kMs);
  EXPECT_EQ(s.slabSlots[0].placedNs, kT0 + 300 * kMs);
  EXPECT_EQ(active(), "a@0,202");
}

TEST_F(SlabFixture, RetiredSlotsKeepTheirCellAndReviveWithinTheirFade) {
  SlabSpec a = slab("a", 100, 40);
  a.phaseSpec.materialize = true;
  const SlabSpec b = slab("b", 100, 40);
  sync({a}, kT0);
  s.slabSlots[0].phase.step(kT0 + 100 * kMs, false);
  const float halfway = s.slabSlots[0].phase.value;
  EXPECT_NEAR(halfway, 0.4f, 1e-6);

  // Removed: it fades for 0.6 s in its cell, which nobody else gets.
  const uint64_t t1 = kT0 + 100 * kMs;
  sync({b}, t1);
  EXPECT_EQ(active(), "b@102,202");
  EXPECT_EQ(fading(), "a@0,202");
  EXPECT_EQ(s.fadingSlots[0].fadeUntilNs, t1 + 600 * kMs);

  // Back within the fade: the same cell, the animation going on from where it was.
  sync({b, a}, t1 + 500 * kMs);
  EXPECT_EQ(active(), "b@102,202 a@0,202");
  EXPECT_EQ(fading(), "");
  EXPECT_EQ(s.slabSlots[1].phase.value, halfway);
  EXPECT_EQ(s.slabSlots[1].phase.t0, kT0);
  EXPECT_EQ(s.slabSlots[1].placedNs, kT0);
  EXPECT_EQ(s.slabSlots[1].fadeUntilNs, 0u);

  // Removed again and gone for good after its fade: back later, it starts afresh.
  const uint64_t t2 = t1 + 1000 * kMs;
  sync({b}, t2);
  EXPECT_FALSE(dropExpiredSlots(s, t2 + 599 * kMs));
  EXPECT_EQ(fading(), "a@0,202");
  EXPECT_TRUE(dropExpiredSlots(s, t2 + 600 * kMs));
  EXPECT_EQ(fading(), "");
  EXPECT_EQ(s.atlas.shelves[0].cells.size(), 1u);
  sync({b, a}, t2 + 700 * kMs);
  EXPECT_EQ(active(), "b@102,202 a@0,202");
  EXPECT_EQ(s.slabSlots[1].phase.value, 0);
  EXPECT_EQ(s.slabSlots[1].placedNs, t2 + 700 * kMs);
}

TEST_F(SlabFixture, AResizedSlabIsRetiredAndPlacedAnew) {
  sync({slab("a", 100, 40)}, kT0);
  sync({slab("a", 120, 40)}, kT0 + kMs);
  EXPECT_EQ(fading(), "a@0,202");
  EXPECT_EQ(active(), "a@102,202");
  EXPECT_EQ(s.slabSlots[0].w, 120);
  // Back to the old size while the old one still fades: that one is revived, the other retired.
  sync({slab("a", 100, 40)}, kT0 + 2 * kMs);
  EXPECT_EQ(active(), "a@0,202");
  EXPECT_EQ(fading(), "a@102,202");
}

TEST_F(SlabFixture, UnplaceableSlabsAreReportedOncePerId) {
  sync({slab("wide", 401, 10), slab("tall", 10, 279), slab("ok", 400, 278)}, kT0);
  EXPECT_EQ(printed,
            "layout s -> k 400x480, backdrop 400x200 (scale 1.0000)\n"
            "slab s/tall (10x279 px) is taller than the atlas; it stays flat\n"
            "slab s/wide (401x10 px) is wider than the texture; it stays flat\n");
  EXPECT_EQ(active(), "ok@0,202");
  EXPECT_EQ(s.unplaceable, (std::set<std::string>{"tall", "wide"}));
  sync({slab("wide", 401, 10), slab("tall", 10, 279), slab("ok", 400, 278)}, kT0 + kMs);
  EXPECT_EQ(printed, "");
  // Gone from the spec, the report is forgotten; back, it is printed again.
  sync({slab("tall", 10, 279), slab("ok", 400, 278)}, kT0 + 2 * kMs);
  EXPECT_EQ(s.unplaceable, (std::set<std::string>{"tall"}));
  sync({slab("wide", 401, 10), slab("tall", 10, 279), slab("ok", 400, 278)}, kT0 + 3 * kMs);
  EXPECT_EQ(printed, "slab s/wide (401x10 px) is wider than the texture; it stays flat\n");
  // An enormous slab is simply too wide.
  sync({slab("huge", std::numeric_limits<float>::infinity(), 10)}, kT0 + 4 * kMs);
  EXPECT_EQ(printed, "slab s/huge (1048576x10 px) is wider than the texture; it stays flat\n");
}

TEST_F(SlabFixture, ASlabThatDoesNotFitFirstDropsTheFadingThenRepacks) {
  sync({slab("a", 400, 50)}, kT0);
  sync({slab("a", 400, 50), slab("b", 400, 100)}, kT0);
  EXPECT_EQ(active(), "a@0,202 b@0,254");
  sync({slab("b", 400, 100)}, kT0 + kMs);
  EXPECT_EQ(fading(), "a@0,202");

  // c needs 130 rows: no shelf has them, even with a's cell given back; re-packed tallest first
  // it fits, and b moves.
  sync({slab("b", 400, 100), slab("c", 400, 130)}, kT0 + 2 * kMs);
  EXPECT_EQ(printed, "atlas s re-packed (2 slabs placed again)\n");
  EXPECT_EQ(fading(), "");
  EXPECT_EQ(active(), "b@0,334 c@0,202");

  // d cannot be placed even by a re-pack: nothing moves.
  sync({slab("b", 400, 100), slab("c", 400, 130), slab("d", 400, 200)}, kT0 + 3 * kMs);
  EXPECT_EQ(printed, "slab s/d (400x200 px) does not fit the atlas; it stays flat\n");
  EXPECT_EQ(active(), "b@0,334 c@0,202");
  EXPECT_EQ(s.unplaceable, (std::set<std::string>{"d"}));

  // Alone, d fits once the fading b and c give their cells back, and leaves the reported set.
  sync({slab("d", 400, 200)}, kT0 + 4 * kMs);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(active(), "d@0,202");
  EXPECT_EQ(fading(), "");
  EXPECT_TRUE(s.unplaceable.empty());
}

TEST_F(SlabFixture, AFailedRePackStillLetsASmallerSlabRePack) {
  sync({slab("a", 90, 130), slab("b", 30, 50)}, kT0);
  EXPECT_EQ(active(), "a@0,202 b@0,334");
  // q cannot be placed even by a re-pack; p, shorter, can, and a and b move with it.
  sync({slab("a", 90, 130), slab("b", 30, 50), slab("p", 300, 180), slab("q", 400, 220)}, kT0 + kMs);
  EXPECT_EQ(printed,
            "slab s/q (400x220 px) does not fit the atlas; it stays flat\n"
            "atlas s re-packed (3 slabs placed again)\n");
  EXPECT_EQ(active(), "a@302,202 b@0,424 p@0,202");
}

TEST_F(SlabFixture, FarMoreSlabsThanTheAtlasHoldsArePlacedUntilItIsFullAndReportedOnce) {
  // 30 x 30 cells, 32 apart both ways: 12 columns of 8 shelves, the last 22 rows too few for another.
  std::vector<SlabSpec> many;
  for (int i = 0; i < 300; i++) many.push_back(slab(std::string("s").append(std::to_string(1000 + i)), 30, 30));
  sync(many, kT0);
  EXPECT_EQ(s.slabSlots.size(), 96u);
  EXPECT_EQ(s.unplaceable.size(), 204u);
  EXPECT_EQ(s.slabSlots.front().spec.id, "s1000");
  EXPECT_EQ(s.slabSlots.back().spec.id, "s1095");
  size_t reports = 0;
  for (size_t at = printed.find("does not fit the atlas"); at != std::string::npos;
       at = printed.find("does not fit the atlas", at + 1))
    reports++;
  EXPECT_EQ(reports, 204u);
  sync(many, kT0 + kMs);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(s.slabSlots.size(), 96u);
}

}  // namespace

// The layer spec vrui writes, read back by vitrd's own spec reader: every Steam window a surface of
// its texture's size, every card of the shared layout a slab exactly where the card is, every button
// a plate, the focus raising one slab; a hidden interface keeps its surfaces armed.
#include <gtest/gtest.h>

#include "interface_spec.h"
#include "json.h"
#include "spec/spec.h"
#include "steam_layout.h"

using namespace tzo;
using tzo::vitrd::Spec;
using tzo::vitrd::SurfSpec;
using tzo::vitrd::SlabSpec;
using tzo::vitrd::parseSpec;

namespace {

const char* kMain = "valve.steam.gamepadui.main";

// Index 0 is the main window and index 1 the keyboard. The tests below change windows and read
// surfaces by these indices, so the order matters. Only the main window has cards for `focus` to
// pick.
InterfaceState twoWindows(bool dashboard, int focus) {
  InterfaceState s;
  s.dashboard = dashboard;
  s.focus = focus;
  s.windows = {{kMain, 1920, 1080, true, 0.98f, 0}, {"valve.steam.gamepadui.keyboard", 1280, 400, true, 0.75f, 0}};
  return s;
}

// A refused text marks the test failed but still returns whatever the spec holds, since gtest's
// fatal assertions need a void function. A caller that indexes surfaces should assert their number
// first.
Spec read(const std::string& text) {
  Spec spec;
  std::string error;
  EXPECT_TRUE(parseSpec(text, spec, error)) << error << "\n" << text;
  return spec;
}

TEST(InterfaceSpec, EverySlabLiesUnderItsCardAndEveryPlateUnderItsButton) {
  Spec spec = read(glassSpec(twoWindows(true, 0), 7));
  EXPECT_EQ(spec.seq, 7);
  ASSERT_EQ(spec.surfaces.size(), 2u);
  const SurfSpec& main = spec.surfaces[0];
  EXPECT_EQ(main.name, "main");
  EXPECT_EQ(main.overlayKey, kMain);
  EXPECT_EQ(main.texW, 1920);
  EXPECT_EQ(main.texH, 1080);
  EXPECT_TRUE(main.visible);
  SteamLayout l = steamLayout(kMain, 1920, 1080);
  ASSERT_EQ(main.slabs.size(), l.cards.size());
  for (size_t i = 0; i < l.cards.size(); i++) {
    const SlabSpec& s = main.slabs[i];
    EXPECT_EQ(s.id, l.cards[i].id);
    EXPECT_TRUE(s.placed);
    // The tolerance lets through a coordinate rounded to one decimal, which is off by at most
    // 0.05, and still catches a shift of a tenth of a pixel.
    EXPECT_NEAR(s.x, l.cards[i].x, 0.06);
    EXPECT_NEAR(s.y, l.cards[i].y, 0.06);
    EXPECT_NEAR(s.w, l.cards[i].w, 0.06);
    EXPECT_NEAR(s.h, l.cards[i].h, 0.06);
    EXPECT_TRUE(s.hole.on) << s.id;
  }
  // The count is asserted fatally because the loop indexes both lists by the same i.
  ASSERT_EQ(main.plates.size(), l.buttons.size());
  for (size_t i = 0; i < l.buttons.size(); i++) EXPECT_NEAR(main.plates[i].x, l.buttons[i].x, 0.06);
  const SurfSpec& keyboard = spec.surfaces[1];
  EXPECT_EQ(keyboard.name, "keyboard");
  EXPECT_TRUE(keyboard.slabs.empty());
  ASSERT_EQ(keyboard.plates.size(), 1u);
  // The keyboard's layout has no cards, so its one button must come out as a plate on a surface
  // without slabs.
  EXPECT_NEAR(keyboard.plates[0].w, steamLayout(keyboard.overlayKey, 1280, 400).buttons[0].w, 0.06);
}

TEST(InterfaceSpec, TheFocusRaisesExactlyTheFocusedCard) {
  for (int focus : {0, 3}) {
    Spec spec = read(glassSpec(twoWindows(true, focus), 1));
    const std::vector<SlabSpec>& slabs = spec.surfaces[0].slabs;
    for (size_t i = 0; i < slabs.size(); i++) {
      // Comparing against this flag checks both directions at once. With focus 3, slab 3 must have
      // dz above 0.02 and its hole's y above 10, and the other slabs must stay at or below both
      // limits.
      bool focused = static_cast<int>(i) == focus;
      EXPECT_EQ(slabs[i].dz > 0.02f, focused) << "focus " << focus << ", slab " << slabs[i].id;
      EXPECT_EQ(slabs[i].hole.y > 10, focused) << "focus " << focus << ", slab " << slabs[i].id;
    }
  }
  // Only the focus differs between the two texts' slabs: the rest of the spec stays the same.
  Spec a = read(glassSpec(twoWindows(true, 1), 1)), b = read(glassSpec(twoWindows(true, 2), 1));
  EXPECT_EQ(a.surfaces[1].plates.size(), b.surfaces[1].plates.size());
  // Slab 0 is focused in neither text (the focus is 1 and 2), so its depth must be exactly equal,
  // with no tolerance.
  EXPECT_EQ(a.surfaces[0].slabs[0].dz, b.surfaces[0].slabs[0].dz);
}

TEST(InterfaceSpec, AHiddenInterfaceOrWindowKeepsItsSurfaceArmed) {
  // A surface shows only when both the dashboard and its window are visible. If either is off, as
  // in {true, false}, the surface must still be in the spec, with visible false and armed true.
  struct Case {
    bool dashboard, windowVisible, shown;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    InterfaceState s = twoWindows(c.dashboard, 0);
    s.windows[0].visible = c.windowVisible;
    Spec spec = read(glassSpec(s, 1));
    EXPECT_EQ(spec.surfaces[0].visible, c.shown) << c.dashboard << c.windowVisible;
    EXPECT_EQ(spec.surfaces[0].armed, !c.shown) << c.dashboard << c.windowVisible;
  }
}

TEST(InterfaceSpec, AWindowWithoutPixelsIsLeftOut) {
  InterfaceState s = twoWindows(true, 0);
  // A zero width alone drops the window, although its height is still 400. With no windows left
  // the text must still parse, giving an empty surface list.
  s.windows[1].texW = 0;
  EXPECT_EQ(read(glassSpec(s, 1)).surfaces.size(), 1u);
  s.windows.clear();
  EXPECT_TRUE(read(glassSpec(s, 1)).surfaces.empty());
}

TEST(InterfaceSpec, ThePlayerSpecOpensWithTheDashboardAtItsModelsScale) {
  struct Case {
    // The model decides which key carries the scale: "video" puts 1.375 under scale, "nano" puts
    // 1.3125 under nanoScale. A missing key reads as 0 below and fails the comparison.
    PlayerSpec p;
    const char* scaleKey;
  } cases[] = {{{true, "right", "video", 1.375f}, "scale"}, {{false, "left", "nano", 1.3125f}, "nanoScale"}};
  for (const Case& c : cases) {
    JVal v;
    std::string error;
    ASSERT_TRUE(readDocument(playerSpec(c.p), v, error)) << error;
    ASSERT_NE(v.get("open"), nullptr);
    EXPECT_EQ(v.get("open")->boolean, c.p.open);
    EXPECT_EQ(v.get("hand")->text, c.p.hand);
    EXPECT_EQ(v.get("model")->text, c.p.model);
    EXPECT_NEAR(v.num(c.scaleKey, 0), c.p.scale, 1e-4);
  }
}

TEST(InterfaceSpec, SurfaceNamesComeFromTheSteamKeys) {
  EXPECT_EQ(surfaceName("valve.steam.gamepadui.main"), "main");
  EXPECT_EQ(surfaceName("valve.steam.gamepadui.floatingfooter"), "floatingfooter");
  // With nothing after the prefix the whole key is kept, so the surface name does not become
  // empty. A key without the prefix also passes through unchanged.
  EXPECT_EQ(surfaceName("valve.steam.gamepadui."), "valve.steam.gamepadui.");
  EXPECT_EQ(surfaceName("other.key"), "other.key");
}

}  // namespace

// Where vrui puts vitrd's glass, from a status file and the runtime's overlay listing: behind its
// Steam overlay one sort step down, showing the backdrop's part of the texture; each eye of a
// two-eye surface its own copy of the rendered columns, over the part of the Steam overlay they
// cover; a secondary of another pixel size at the main window's; hidden when it is not to show.
#include <gtest/gtest.h>

#include <cstdlib>

#include "glass_placement.h"

using namespace tzo;

namespace {

const char* kListing = R"({"overlays": [
  {"key": "valve.steam.gamepadui.main", "handle": 1, "steam": true, "visible": true, "width": 0.98,
   "mouseScale": [1920, 1080], "sortOrder": 0},
  {"key": "valve.steam.gamepadui.keyboard", "handle": 2, "steam": true, "visible": true, "width": 0.75,
   "mouseScale": [1280, 400], "sortOrder": 3},
  {"key": "valve.steam.gamepadui.bar", "handle": 3, "steam": true, "visible": false, "width": 0.98,
   "mouseScale": [1920, 200], "sortOrder": 1},
  {"key": "vitrd.main", "handle": 10, "steam": false, "visible": false, "width": 1, "mouseScale": [1440, 1632]},
  {"key": "vitrd.keyboard", "handle": 11, "steam": false, "visible": true, "width": 1, "mouseScale": [960, 608]},
  {"key": "vitrd.bar", "handle": 12, "steam": false, "visible": true, "width": 1, "mouseScale": [1440, 300]}
]})";

const std::map<std::string, std::string> kSteamKeys = {{"main", "valve.steam.gamepadui.main"},
                                                       {"keyboard", "valve.steam.gamepadui.keyboard"},
                                                       {"bar", "valve.steam.gamepadui.bar"}};

std::string status(const std::string& surface, const std::string& extra) {
  return R"({"seq": 1, "pid": 5, "surfaces": {")" + surface + R"(": {"key": "vitrd.)" + surface +
         R"(", "texW": 1440, "texH": 1632, "backdrop": [0, 0, 0.5, 0.25])" + extra + "}}}";
}

std::map<std::string, ListedOverlay> listing() {
  std::map<std::string, ListedOverlay> l;
  EXPECT_TRUE(readOverlayListing(kListing, l));
  return l;
}

// The numbers after `option` in the placement of `key`; empty when there is no such placement.
std::vector<double> valuesOf(const std::vector<Command>& commands, const std::string& key, const std::string& option,
                             size_t count) {
  for (const Command& c : commands) {
    if (c.size() < 2 || c[1] != key) continue;
    for (size_t i = 2; i + count < c.size() + 1; i++)
      if (c[i] == option) {
        std::vector<double> v;
        for (size_t k = 1; k <= count && i + k < c.size(); k++) v.push_back(std::atof(c[i + k].c_str()));
        return v;
      }
  }
  return {};
}

bool has(const std::vector<Command>& commands, const Command& want) {
  for (const Command& c : commands)
    if (c == want) return true;
  return false;
}

TEST(GlassPlacement, TheBackdropShowsBehindItsSteamOverlayOneSortStepDown) {
  std::vector<std::string> notes;
  std::vector<Command> c = glassCommands(status("main", ""), kSteamKeys, listing(), true, notes);
  // The main window sits at the bottom: it is raised one step so that the glass fits under it.
  EXPECT_TRUE(has(c, {"place", "valve.steam.gamepadui.main", "--sort", "1"}));
  ASSERT_FALSE(c.empty());
  const Command& glass = c.back();
  EXPECT_EQ(glass[2], "--like");
  EXPECT_EQ(glass[3], "valve.steam.gamepadui.main");
  EXPECT_EQ(valuesOf(c, "vitrd.main", "--bounds", 4), (std::vector<double>{0, 0, 0.5, 0.25}));
  EXPECT_EQ(valuesOf(c, "vitrd.main", "--width", 1), (std::vector<double>{0.98}));
  EXPECT_EQ(valuesOf(c, "vitrd.main", "--sort", 1), (std::vector<double>{0}));
  EXPECT_TRUE(valuesOf(c, "vitrd.main", "--offset", 1).empty());
  EXPECT_EQ(glass[glass.size() - 2], "--mono");
  EXPECT_EQ(glass.back(), "--show");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("main: vitrd.main behind valve.steam.gamepadui.main", 0), 0u) << notes[0];
}

TEST(GlassPlacement, TwoEyesShowTheirOwnColumnsOverThePartOfTheWindowTheyCover) {
  // u = 0.5: the backdrop holds the first eye's rendered columns. Each eye's half of the bounds is
  // its copy: the first eye lo..hi of the backdrop, the second's right after it.
  struct Case {
    const char* extra;
    double bounds0, bounds2, width, offset;  // offset 99: none given
  } cases[] = {
      {R"(, "stereo": true, "crop": [0.0000, 1.0000])", 0, 1.0, 0.98, 99},
      {R"(, "stereo": true, "crop": [0.2500, 0.7500])", 0.125, 0.625, 0.49, 0},
      {R"(, "stereo": true, "crop": [0.0000, 0.5000])", 0, 0.5, 0.49, -0.245},
      {R"(, "stereo": true, "crop": [0.6000, 1.0000])", 0.3, 0.7, 0.392, 0.294},
  };
  for (const Case& k : cases) {
    std::vector<std::string> notes;
    std::vector<Command> c = glassCommands(status("main", k.extra), kSteamKeys, listing(), true, notes);
    std::vector<double> b = valuesOf(c, "vitrd.main", "--bounds", 4);
    ASSERT_EQ(b.size(), 4u) << k.extra;
    EXPECT_NEAR(b[0], k.bounds0, 1e-6) << k.extra;
    EXPECT_NEAR(b[2], k.bounds2, 1e-6) << k.extra;
    EXPECT_NEAR(b[3], 0.25, 1e-6) << k.extra;
    EXPECT_NEAR(valuesOf(c, "vitrd.main", "--width", 1).at(0), k.width, 1e-5) << k.extra;
    std::vector<double> offset = valuesOf(c, "vitrd.main", "--offset", 1);
    if (k.offset == 99)
      EXPECT_TRUE(offset.empty()) << k.extra;
    else
      EXPECT_NEAR(offset.at(0), k.offset, 1e-5) << k.extra;
    EXPECT_TRUE(has(c, c.back())) << k.extra;
    EXPECT_EQ(c.back()[c.back().size() - 2], "--stereo") << k.extra;
  }
}

TEST(GlassPlacement, ASecondaryOfAnotherPixelSizeTakesTheMainWindowsAboutItsCentre) {
  std::vector<std::string> notes;
  std::vector<Command> c = glassCommands(status("keyboard", ""), kSteamKeys, listing(), true, notes);
  // 1280 pixels at the main window's 0.98 / 1920 m each; its Steam overlay sorts at 3 already.
  EXPECT_NEAR(valuesOf(c, "vitrd.keyboard", "--width", 1).at(0), 1280 * 0.98 / 1920, 1e-5);
  EXPECT_EQ(valuesOf(c, "vitrd.keyboard", "--sort", 1), (std::vector<double>{2}));
  EXPECT_EQ(c.size(), 1u);
  EXPECT_TRUE(valuesOf(c, "vitrd.keyboard", "--offset", 1).empty());
}

TEST(GlassPlacement, GlassThatIsNotToShowIsHiddenOnceAndAnUnlistedOverlayIsNotPlaced) {
  std::vector<std::string> notes;
  // Not shown (dashboard off or vitrd stopped): a visible glass overlay is hidden, a hidden one left.
  EXPECT_EQ(glassCommands(status("keyboard", ""), kSteamKeys, listing(), false, notes),
            (std::vector<Command>{{"place", "vitrd.keyboard", "--hide"}}));
  EXPECT_TRUE(glassCommands(status("main", ""), kSteamKeys, listing(), false, notes).empty());
  // Its Steam window hidden: the glass goes too.
  EXPECT_EQ(glassCommands(status("bar", ""), kSteamKeys, listing(), true, notes),
            (std::vector<Command>{{"place", "vitrd.bar", "--hide"}}));
  notes.clear();
  EXPECT_TRUE(glassCommands(status("footer", ""), kSteamKeys, listing(), true, notes).empty());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("vitrd.footer is not shown by the runtime"), std::string::npos) << notes[0];
}

TEST(GlassPlacement, BrokenInputGivesNoPlacementAndOneLine) {
  std::vector<std::string> notes;
  EXPECT_TRUE(glassCommands("{\"surfaces\": ", kSteamKeys, listing(), true, notes).empty());
  EXPECT_EQ(notes.size(), 1u);
  notes.clear();
  EXPECT_TRUE(glassCommands(R"({"surfaces": {"main": {"key": "vitrd.main", "backdrop": [0, 0]}}})", kSteamKeys,
                            listing(), true, notes).empty());
  std::map<std::string, ListedOverlay> l;
  EXPECT_FALSE(readOverlayListing("[]", l));
  EXPECT_FALSE(readOverlayListing(R"({"overlays": 3})", l));
  EXPECT_TRUE(readOverlayListing(R"({"overlays": [3, {"key": 4}, {"key": "a"}]})", l));
  EXPECT_EQ(l.size(), 1u);
}

}  // namespace

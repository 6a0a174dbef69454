// The whole loop live: vrsim, vrui and both daemons as processes. A focus move changes the glass in
// the wearer's view around the two slabs whose lift the new spec changes and nowhere else; the
// dashboard going hides both daemons' overlays and its return shows them; the glass follows its
// Steam window when it moves; a daemon killed and started again is placed again; the left stick moves the focus; the room map learns nothing of
// the interface.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cmath>
#include <thread>

#include "loop_e2e.h"
#include "../view/wearer_eye.h"
#include "steam_layout.h"

namespace {

using namespace wearer_eye;

bool near(const tzo::LayoutRect& r, float sx, float sy, float margin) {
  return sx > r.x - margin && sx < r.x + r.w + margin && sy > r.y - margin && sy < r.y + r.h + margin;
}

int maxDiff(const uint8_t* a, const uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

TEST_F(LoopE2E, TheGlassFollowsTheInterfaceAndBothDaemonsArePlacedAgainAfterARestart) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  ctlOk({"head", "0", "1.6", std::to_string(kHeadZ)});
  startVrui();
  vitrd = startGlass();
  gizmod = startPlayer();
  const std::string glassKey = key("main"), face = playerKey() + ".box.front";
  auto logs = [&] {
    std::string all;
    for (Proc* p : {vrui.get(), vitrd.get(), gizmod.get()}) {
      p->pump(0);
      all += p->transcript();
    }
    return all;
  };
  ASSERT_TRUE(eventually(60000, [&] { return shown(glassKey) && shown(face); }))
      << logs();

  // The focus moves from the feature card to the third game: vrui writes spec 2, vitrd applies it.
  const std::string size = std::to_string(kEye) + "x" + std::to_string(kEye);
  ASSERT_TRUE(eventually(20000, [&] { return glassSeq() == 1; }));
  ASSERT_TRUE(settledView(dir + "/before.png", size)) << "the cards' glass never came to rest";
  ctlOk({"focus", "3"});
  ASSERT_GE(vrui->waitLine("focus on card 3", 5000), 0) << vrui->transcript();
  ASSERT_TRUE(eventually(20000, [&] { return glassSeq() == 2; })) << vitrd->transcript();
  ASSERT_TRUE(settledView(dir + "/after.png", size)) << "the lift's spring never came to rest";
  ViewPicture before = loadView(dir + "/before.png"), after = loadView(dir + "/after.png");
  ASSERT_EQ(before.w, kEye);
  ASSERT_EQ(after.w, kEye);

  tzo::SteamLayout layout = tzo::steamLayout("valve.steam.gamepadui.main", kSteamW, kSteamH);
  const tzo::LayoutRect &left = layout.cards[0], &arrived = layout.cards[3];
  // The slabs' shadows reach beyond their cards by their blur and drop: 40 + 18 Steam pixels and
  // the view's own blur of a few pixels.
  const float reach = 90;
  int changedLeft = 0, changedArrived = 0, changedElsewhere = 0, elsewhere = 0;
  for (int y = 0; y < kEye; y++)
    for (int x = 0; x < kEye; x++) {
      float sx, sy;
      windowPixel(x, y, sx, sy);
      bool changed = maxDiff(before.at(x, y), after.at(x, y)) > 6;
      if (near(arrived, sx, sy, reach)) {
        changedArrived += changed;
      } else if (near(left, sx, sy, reach)) {
        changedLeft += changed;
      } else {
        elsewhere++;
        changedElsewhere += changed;
      }
    }
  EXPECT_GT(changedArrived, 20) << "view pixels around the card the focus moved to";
  EXPECT_GT(changedLeft, 20) << "view pixels around the card the focus left";
  EXPECT_GT(elsewhere, 100000);
  EXPECT_EQ(changedElsewhere, 0) << "of " << elsewhere << " view pixels away from both cards changed";

  // The dashboard hidden: both daemons' overlays go; shown again, they come back.
  ctlOk({"dashboard", "off"});
  EXPECT_TRUE(eventually(5000, [&] { return !shown(glassKey) && !shown(face); })) << logs();
  ctlOk({"dashboard", "on"});
  EXPECT_TRUE(eventually(20000, [&] { return shown(glassKey) && shown(face); })) << logs();

  // The Steam window moved: its glass follows it.
  ctlOk({"steam", "valve.steam.gamepadui.main", "--at", "0.2", "1.5", "-1.43"});
  EXPECT_TRUE(eventually(5000, [&] {
    tzo::v3 p = position(glassKey);
    return std::fabs(p.x - 0.2f) < 1e-3f && std::fabs(p.y - 1.5f) < 1e-3f && std::fabs(p.z + 1.43f) < 1e-3f;
  })) << logs();

  // Each daemon killed outright (no last status write) is hidden, and placed again once it is back.
  for (bool glass : {true, false}) {
    std::unique_ptr<Proc>& daemon = glass ? vitrd : gizmod;
    const std::string& shownKey = glass ? glassKey : face;
    const char* placedLine = glass ? "glass placed" : "player placed";
    int placedBefore = vrui->countLines(placedLine);
    daemon->signal(SIGKILL);
    ASSERT_TRUE(daemon->waitExit(5000));
    EXPECT_TRUE(eventually(5000, [&] { return !shown(shownKey); })) << (glass ? "glass" : "player") << vrui->transcript();
    daemon = glass ? startGlass() : startPlayer();
    EXPECT_TRUE(eventually(60000, [&] {
      vrui->pump(0);
      return shown(shownKey) && vrui->countLines(placedLine) > placedBefore;
    })) << (glass ? "glass" : "player") << vrui->transcript() << daemon->transcript();
  }
}

TEST_F(LoopE2E, TheStickMovesTheFocusAndTheRoomMapLearnsNothingOfTheInterface) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  startVrui();
  // The camera films the room with the interface in front of it, in vrsim's magenta; the head
  // turns so that the window crosses the frames.
  const std::string dump = dir + "/room.png";
  vitrd = startGlass({"--feed-hz", "8", "--warmup", "6", "--dump-room", dump});
  ASSERT_TRUE(eventually(60000, [&] { return shown(key("main")); })) << vrui->transcript() << vitrd->transcript();
  // Each turn is held until a few shots of it are in the map (however slow the machine).
  for (int yaw : {20, -20, 0}) {
    ctlOk({"head", "0", "1.6", "0", std::to_string(yaw), "0", "0"});
    const double from = glassStatusNumber("room_updates");
    EXPECT_TRUE(eventually(30000, [&] { return glassStatusNumber("room_updates") >= from + 4; })) << vitrd->transcript();
  }
  // A flick of the left stick moves the focus on (the right stick is the player's wheel).
  ctlOk({"stick", "left", "0.9", "0"});
  EXPECT_GE(vrui->waitLine("focus on card 1", 5000), 0) << vrui->transcript();
  ctlOk({"stick", "left", "0", "0"});
  ASSERT_GE(vitrd->waitLine("dumped room map", 60000), 0) << vitrd->transcript();
  ViewPicture room = loadView(dump), known = loadView(dump.substr(0, dump.size() - 4) + "-known.png");
  ASSERT_GT(room.w, 0);
  ASSERT_EQ(known.w, room.w);
  int seen = 0, magenta = 0;
  for (int y = 0; y < room.h; y++)
    for (int x = 0; x < room.w; x++) {
      if (known.at(x, y)[0] < 128) continue;
      seen++;
      const uint8_t* p = room.at(x, y);
      magenta += p[0] > 160 && p[2] > 160 && p[1] < 100;
    }
  EXPECT_GT(seen, room.w * room.h / 20) << "texels seen";
  EXPECT_EQ(magenta, 0) << "of " << seen << " texels seen are the interface's magenta";
}

}  // namespace

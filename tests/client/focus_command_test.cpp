// The interface's focus as vrsim keeps it: `focus` moves it among the main window's cards and
// refuses what is not a card; `focus-at` finds the card an eye sees at a point of its picture,
// wherever the head and the window are, and leaves the focus alone off the cards; `place --offset`
// moves an overlay along its own x axis (how vrui lays a cropped two-eye glass over its part).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "control.h"
#include "runtime.h"
#include "steam_layout.h"
#include "view_math.h"
#include "view_source.h"

using namespace tzo;
using namespace vrsim;

namespace {

CtlReply run(Runtime& rt, std::vector<std::string> args) { return runControl(rt, args, monoNowNs()); }

Runtime fresh() {
  Runtime rt;
  initRuntime(rt, defaultWorld(), monoNowNs());
  return rt;
}

// The fractions of the eye's picture where it sees the main window's pixel (sx, sy), through the
// view's own projection.
bool pictureFractions(const Runtime& rt, int eye, float sx, float sy, float& fx, float& fy) {
  ViewSource src;
  takeViewSource(rt, monoNowNs(), src);
  for (size_t i = 0; i < src.scene.overlays.size(); i++) {
    const wearer::Overlay& o = src.scene.overlays[i];
    if (o.key != "valve.steam.gamepadui.main") continue;
    wearer::Quad q;
    if (!wearer::overlayQuad(src.scene, o, q)) return false;
    v3 p = q.corner + q.right * (sx / float(src.from[i].steamW)) + q.down * (sy / float(src.from[i].steamH));
    float m[16];
    wearer::viewProjection(src.scene, eye, m);
    float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    fx = (x / w + 1) / 2;
    fy = (1 - y / w) / 2;
    return w > 0;
  }
  return false;
}

std::string fraction(float f) { return std::to_string(f); }

TEST(FocusCommand, MovesAmongTheCardsAndRefusesWhatIsNotOne) {
  Runtime rt = fresh();
  const int cards = mainWindowCards();
  ASSERT_EQ(cards, 5);
  struct Step {
    std::vector<std::string> args;
    bool ok;
    int focus, moves;
  } steps[] = {
      {{"focus"}, true, 0, 0},          {{"focus", "prev"}, true, 4, 1}, {{"focus", "next"}, true, 0, 2},
      {{"focus", "3"}, true, 3, 3},     {{"focus", "3"}, true, 3, 3},    {{"focus", "5"}, false, 3, 3},
      {{"focus", "-1"}, false, 3, 3},   {{"focus", "1.5"}, false, 3, 3}, {{"focus", "up"}, false, 3, 3},
      {{"focus", "1", "2"}, false, 3, 3},
  };
  for (const Step& s : steps) {
    CtlReply r = run(rt, s.args);
    EXPECT_EQ(r.ok, s.ok) << s.args.back() << ": " << r.text;
    EXPECT_EQ(rt.focusCard, s.focus) << s.args.back();
    EXPECT_EQ(rt.focusMoves, s.moves) << s.args.back();
  }
}

TEST(FocusCommand, AClickFindsTheCardTheEyeSeesThere) {
  Runtime rt = fresh();
  SteamLayout l = steamLayout("valve.steam.gamepadui.main", 1920, 1080);
  // From the start pose, from a turned and moved head, and with the window moved aside.
  for (int pose = 0; pose < 3; pose++) {
    const std::vector<std::string> change[3] = {
        {"state"}, {"head", "0.1", "1.5", "-0.3", "8", "-4", "0"}, {"steam", "valve.steam.gamepadui.main", "--at", "-0.3", "1.4", "-1.2"}};
    ASSERT_TRUE(run(rt, change[pose]).ok) << change[pose][0];
    for (int eye = 0; eye < 2; eye++)
      for (size_t c = 0; c < l.cards.size(); c++) {
        const LayoutRect& r = l.cards[c];
        float fx, fy;
        ASSERT_TRUE(pictureFractions(rt, eye, r.x + r.w / 2, r.y + r.h / 2, fx, fy));
        CtlReply reply = run(rt, {"focus-at", eye ? "right" : "left", fraction(fx), fraction(fy)});
        ASSERT_TRUE(reply.ok) << reply.text;
        EXPECT_EQ(rt.focusCard, int(c)) << "pose " << pose << ", eye " << eye << ", " << r.id << ": " << reply.text;
      }
    // Beside the cards (the side menu, left of every card) the focus stays.
    int before = rt.focusCard;
    float fx, fy;
    ASSERT_TRUE(pictureFractions(rt, 0, 150, 600, fx, fy));
    CtlReply reply = run(rt, {"focus-at", "left", fraction(fx), fraction(fy)});
    ASSERT_TRUE(reply.ok);
    EXPECT_NE(reply.text.find("\"hit\": -1"), std::string::npos) << reply.text;
    EXPECT_EQ(rt.focusCard, before);
  }
  // The window hidden: nothing to hit.
  ASSERT_TRUE(run(rt, {"steam", "valve.steam.gamepadui.main", "--hide"}).ok);
  EXPECT_NE(run(rt, {"focus-at", "left", "0.5", "0.5"}).text.find("\"hit\": -1"), std::string::npos);
  for (auto bad : {std::vector<std::string>{"focus-at", "middle", "0.5", "0.5"}, {"focus-at", "left", "1.5", "0.5"},
                   {"focus-at", "left", "0.5"}, {"focus-at", "left", "x", "0.5"}})
    EXPECT_FALSE(run(rt, bad).ok) << bad[1] << " " << bad[2];
}

TEST(FocusCommand, PlaceOffsetMovesAlongTheOverlaysOwnAxis) {
  Runtime rt = fresh();
  ASSERT_TRUE(run(rt, {"steam", "valve.steam.gamepadui.bar", "--ypr", "90", "0", "0"}).ok);
  const Overlay& steam = *overlayByKey(rt, "valve.steam.gamepadui.bar");
  ASSERT_TRUE(run(rt, {"place", "valve.steam.gamepadui.main", "--like", "valve.steam.gamepadui.bar", "--offset", "0.25"}).ok);
  const Overlay& moved = *overlayByKey(rt, "valve.steam.gamepadui.main");
  // Turned 90 degrees about y, the overlay's x axis is the world's -z (its right, seen from +x).
  v3 axis{steam.placement.m[0], steam.placement.m[3], steam.placement.m[6]};
  v3 d = moved.placement.t - steam.placement.t;
  EXPECT_NEAR(d.x, 0.25f * axis.x, 1e-5);
  EXPECT_NEAR(d.y, 0.25f * axis.y, 1e-5);
  EXPECT_NEAR(d.z, 0.25f * axis.z, 1e-5);
  EXPECT_NEAR(std::fabs(axis.z), 1, 1e-5);
  EXPECT_FALSE(run(rt, {"place", "valve.steam.gamepadui.main", "--offset", "x"}).ok);
}

}  // namespace

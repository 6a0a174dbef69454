// The wearer's view of the whole product: vrsim with the dashboard shown, vitrd drawing the demo
// spec behind the live Steam main window, its overlay placed from its status file by the reference
// consumer (scripts/place-glass.py), and `vrsim ctl view` from the left eye. The glass shows in the
// gaps of the Steam window's stand-in picture and nowhere outside the window's outline: the same
// view with the glass hidden differs exactly there.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>

#include "e2e.h"
#include "gamepad_picture.h"
#include "stb_decode.h"
#include "wearer_eye.h"

namespace {

using namespace wearer_eye;

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int x, int y) const { return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

Picture load(const std::string& path) {
  Picture p;
  EXPECT_TRUE(loadPngRgba(path, p.w, p.h, p.px)) << path;
  return p;
}

struct WearerViewE2E : VitrdE2E {};

TEST_F(WearerViewE2E, GlassShowsInTheSteamWindowsGapsAndNowhereOutsideIt) {
  startVrsim();
  ctlOk({"dashboard", "on"});
  ctlOk({"head", "0", "1.6", std::to_string(kHeadZ)});
  auto v = startVitrd(vitrdArgs(prefix(), {"--demo", "--scale", "0.25"}));
  ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("main")}}, 60000), 0) << v->transcript();

  int code = -1;
  std::string placed =
      runCommand({"/usr/bin/env", "python3", std::string(TZO_SOURCE_DIR) + "/scripts/place-glass.py",
                  outPath(prefix()), "--socket", socket, "--vrsim", vrsimPath()},
                 code, 10000);
  ASSERT_EQ(code, 0) << placed;
  EXPECT_NE(placed.find("main: " + key("main") + " behind valve.steam.gamepadui.main"), std::string::npos)
      << placed;

  const std::string size = std::to_string(kEye) + "x" + std::to_string(kEye);
  std::string answer = ctl({"view", "left", dir + "/with.png", "--size", size}, &code);
  ASSERT_EQ(code, 0) << answer;
  EXPECT_NE(answer.find("\"unsupported\": []"), std::string::npos) << answer;
  ctlOk({"place", key("main"), "--hide"});
  ctlOk({"view", "left", dir + "/without.png", "--size", size});
  Picture with = load(dir + "/with.png"), without = load(dir + "/without.png");
  ASSERT_EQ(with.w, kEye);
  ASSERT_EQ(without.w, kEye);

  // A pixel counts as a gap when the stand-in is transparent all around the Steam pixel it sees.
  std::vector<uint8_t> art = wearer::gamepadPicture("valve.steam.gamepadui.main", kSteamW, kSteamH);
  // Under a panel: nearly opaque all around, so the glass behind it barely shows.
  auto alphaAround = [&](float sx, float sy, int lo, int hi) {
    for (int dy = -6; dy <= 6; dy += 3)
      for (int dx = -6; dx <= 6; dx += 3) {
        int x = int(sx) + dx, y = int(sy) + dy;
        if (x < 0 || y < 0 || x >= kSteamW || y >= kSteamH) return false;
        int a = art[(size_t(y) * kSteamW + size_t(x)) * 4 + 3];
        if (a < lo || a > hi) return false;
      }
    return true;
  };
  int gaps = 0, glassInGaps = 0, outside = 0, changedOutside = 0, panels = 0, glassOverPanels = 0;
  for (int y = 0; y < kEye; y++)
    for (int x = 0; x < kEye; x++) {
      float sx, sy;
      windowPixel(x, y, sx, sy);
      const uint8_t *a = with.at(x, y), *b = without.at(x, y);
      int diff = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
      const float margin = 8;  // view pixels at the outline may mix both sides
      if (sx < -margin || sy < -margin || sx > kSteamW + margin || sy > kSteamH + margin) {
        outside++;
        changedOutside += diff > 2;
      } else if (alphaAround(sx, sy, 0, 0)) {
        gaps++;
        glassInGaps += diff > 6;
      } else if (alphaAround(sx, sy, 235, 255)) {
        panels++;
        glassOverPanels += diff > 40;
      }
    }
  EXPECT_GT(gaps, 500) << "gap pixels in view";
  EXPECT_GT(glassInGaps, gaps * 9 / 10) << "of " << gaps << " gap pixels show glass";
  EXPECT_GT(panels, 5000);
  EXPECT_LT(glassOverPanels, panels / 50)
      << "of " << panels << " pixels under the panels: the glass lies behind them";
  EXPECT_GT(outside, 50000);
  EXPECT_EQ(changedOutside, 0) << "of " << outside
                               << " pixels outside the window's outline changed with the glass";
}

// A scene that names a picture for the Steam main window shows it there; one whose picture cannot be
// read shows the stand-in, and the view's answer says why.
TEST_F(WearerViewE2E, TheScenesPictureShowsOnItsSteamOverlayOrTheAnswerSaysWhyNot) {
  std::vector<uint8_t> red(64 * 36 * 4);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i] = 255;
    red[i + 3] = 255;
  }
  ASSERT_TRUE(stbi_write_png((dir + "/red.png").c_str(), 64, 36, 4, red.data(), 64 * 4));
  const std::string scene = dir + "/scene.json";
  FILE* f = std::fopen(scene.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(R"({"steam": {"valve.steam.gamepadui.main": {"picture": "red.png"},
                           "valve.steam.gamepadui.bar": {"size": [1920, 200], "at": [0, 1.2, -1.4], "picture": "gone.png"}}})",
             f);
  std::fclose(f);
  startVrsim(scene);
  int code = -1;
  std::string answer = ctl({"view", "left", dir + "/view.png", "--size", "200x200"}, &code);
  ASSERT_EQ(code, 0) << answer;
  EXPECT_NE(answer.find(R"("key": "valve.steam.gamepadui.bar", "what": "picture )"), std::string::npos)
      << answer;
  EXPECT_EQ(answer.find(R"("key": "valve.steam.gamepadui.main")"), std::string::npos) << answer;
  Picture view = load(dir + "/view.png");
  ASSERT_EQ(view.w, 200);
  // The window's centre lies straight ahead of the head, 0.032 m right of the left eye.
  float tx = 0.032f / 1.43f;
  int x = int((tx - kFov[0]) / (kFov[1] - kFov[0]) * 200), y = int(kFov[2] / (kFov[2] - kFov[3]) * 200);
  const uint8_t* p = view.at(x, y);
  EXPECT_GT(p[0], 250);
  EXPECT_LT(p[1], 5);
  EXPECT_LT(p[2], 5);
}

}  // namespace

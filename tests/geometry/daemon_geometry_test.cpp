// vitrd against vrsim serving the whole gamepad interface: the geometry label lines of the running
// daemon, a Steam overlay recreated elsewhere followed within the lookup cadence, and no
// measuring while the dashboard is hidden.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "e2e.h"
#include "json.h"

namespace {

class DaemonGeometry : public VitrdE2E {
 protected:
  void startScene() {
    startVrsim(std::string(TZO_SOURCE_DIR) + "/sim/vrsim/scenes/gamepadui.json");
  }

  // The main window, the bar and the keyboard at the scene's sizes (the Steam textures' own, as
  // the client gives them), and a surface whose Steam overlay does not exist.
  // vitrd runs with --scale 0.25 so that its textures stay small.
  void writeGamepadSpec(bool panelVisible = true) {
    std::string json =
        "{\"seq\": 1, \"surfaces\": ["
        "{\"name\": \"main\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 1920, \"texH\": 1080,"
        " \"material\": \"liquid\"},"
        "{\"name\": \"bar\", \"overlayKey\": \"valve.steam.gamepadui.bar\", \"texW\": 1920, \"texH\": 200,"
        " \"material\": \"liquid\"},"
        "{\"name\": \"keyboard\", \"overlayKey\": \"valve.steam.gamepadui.keyboard\", \"texW\": 1280, "
        "\"texH\": 400,"
        " \"material\": \"liquid\"},"
        "{\"name\": \"panel\", \"overlayKey\": \"valve.steam.gamepadui.missing\", \"texW\": 64, \"texH\": 36,"
        " \"material\": \"liquid\", \"visible\": " +
        std::string(panelVisible ? "true" : "false") + "}]}\n";
    // Replaced whole, as the client does.
    std::string tmp = dir + "/spec.json.tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(json.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(std::rename(tmp.c_str(), (dir + "/spec.json").c_str()), 0);
  }
};

TEST_F(DaemonGeometry, LabelsFollowTheSteamOverlays) {
  startScene();
  writeGamepadSpec();
  auto v = startVitrd(vitrdArgs(prefix(), {"--scale", "0.25"}));
  const char* lines[] = {
      "geometry main: steam (centre 0.00 1.60 -1.43, 0.98 x 0.55 m)",
      "geometry bar: steam (centre 0.00 1.19 -1.38, 0.98 x 0.10 m)",
      "geometry keyboard: steam(rescaled x0.87) (centre 0.00 1.00 -1.00, 0.65 x 0.20 m)",
      "geometry panel: fallback(no overlay) (centre 0.00 1.60 -1.43, 0.03 x 0.02 m)",
  };
  for (const char* line : lines) EXPECT_GE(v->waitLine(line, 8000), 0) << line << "\n" << v->transcript();

  // Steam recreates the bar somewhere else. Usually the old handle fails first ("stale(no
  // transform)") and the bar is found again a second after the last lookup; when the two-second
  // lookup comes first, the new handle is printed and the label stays "steam".
  ctlOk({"steam", "valve.steam.gamepadui.bar", "--recreate", "--at", "0", "1.15", "-1.35"});
  long long t0 = monoMs();
  auto followed = [&] {
    v->pump(0);
    return v->findLine("geometry bar: steam (centre 0.00 1.15 -1.35, 0.98 x 0.10 m)") >= 0 ||
           v->findLine("bar: Steam overlay valve.steam.gamepadui.bar has a new handle") >= 0;
  };
  ASSERT_TRUE(eventually(4000, followed)) << v->transcript();
  EXPECT_LT(monoMs() - t0, 2500);

  // Hidden dashboard: nothing is measured, so the bar's disappearance goes unnoticed until the
  // dashboard shows again.
  ctlOk({"dashboard", "off"});
  int hidden = v->waitLine("dashboard hidden", 3000);
  ASSERT_GE(hidden, 0) << v->transcript();
  ctlOk({"steam", "valve.steam.gamepadui.bar", "--remove"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  v->pump(0);
  EXPECT_LT(v->findLine("geometry bar: stale(", size_t(hidden)), 0) << v->transcript();
  ctlOk({"dashboard", "on"});
  ASSERT_TRUE(eventually(3000, [&] {
    v->pump(0);
    return v->findLine("geometry bar: stale(", size_t(hidden)) >= 0;
  })) << v->transcript();
  ctlOk({"steam", "valve.steam.gamepadui.bar", "--size", "1920x200", "--at", "0", "1.1", "-1.3"});
  EXPECT_GE(v->waitLine("geometry bar: steam (centre 0.00 1.10 -1.30, 0.98 x 0.10 m)", 3000), 0)
      << v->transcript();

  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

TEST_F(DaemonGeometry, StatusShowsEachLabelAndTheMaskCount) {
  startScene();
  writeGamepadSpec();
  auto v = startVitrd(vitrdArgs(prefix(), {"--scale", "0.25"}));
  // Main, bar, keyboard twice (rescaled), the unbacked footer, notifications and volume level; the
  // panel's overlay does not exist, so the list is incomplete.
  int line = v->waitLine(" masks=", 9000);
  ASSERT_GE(line, 0) << v->transcript();
  const std::string& status = v->out[size_t(line)];
  EXPECT_NE(status.find(" masks=7(incomplete) "), std::string::npos) << status;
  EXPECT_NE(
      status.find(" geo=main:steam,bar:steam,keyboard:steam(rescaled x0.87),panel:fallback(no overlay)"),
      std::string::npos)
      << status;

  std::string text, error;
  JVal root;
  ASSERT_TRUE(readFile(outPath(prefix()), text)) << outPath(prefix());
  ASSERT_TRUE(readDocument(text, root, error)) << error;
  const JVal* surfaces = root.get("surfaces");
  ASSERT_NE(surfaces, nullptr);
  const std::pair<const char*, const char*> labels[] = {{"main", "steam"},
                                                        {"bar", "steam"},
                                                        {"keyboard", "steam(rescaled x0.87)"},
                                                        {"panel", "fallback(no overlay)"}};
  for (const auto& [name, label] : labels) {
    const JVal* s = surfaces->get(name);
    ASSERT_NE(s, nullptr) << name;
    const JVal* g = s->get("geometry");
    ASSERT_NE(g, nullptr) << name;
    EXPECT_EQ(g->text, label) << name;
  }

  // Once the unplaced panel is hidden the list is complete.
  writeGamepadSpec(false);
  ASSERT_TRUE(eventually(7000, [&] {
    v->pump(0);
    return v->findLine(" masks=7 plates=", size_t(line) + 1) >= 0;
  })) << v->transcript();

  v->signal(SIGTERM);
  EXPECT_EQ(exitCode(*v), 0);
}

}  // namespace

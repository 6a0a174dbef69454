// An unmodified OpenVR overlay application (tests/sdk/overlay_app.cpp: the SDK's header and
// library, desktop OpenGL through EGL on llvmpipe) against vrsim: its overlays in `ctl overlays`,
// captures equal to what it drew, mouse events in its overlay's coordinates, and the runtime's
// faults survived without a hang.
#include <array>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "e2e.h"
#include "json.h"
#include "stb_decode.h"

namespace {

// The application under test: built against the SDK's header, or against an older release's.
std::string appPath() { return std::string(TZO_BINARY_DIR) + "/tests/sdk/" OVERLAY_APP; }

struct Rgba {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  const unsigned char* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

// The app's 64 x 32 texture as it fills it: quadrant colours by GL row (y = 0 the bottom row), the
// quadrant `pressed` (-1 none) white.
std::array<int, 4> expectedTexel(int x, int glRow, int pressed) {
  static const int kQuadrant[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128}};
  int q = (x >= 32 ? 1 : 0) + (glRow >= 16 ? 2 : 0);
  if (q == pressed) return {255, 255, 255, 255};
  return {kQuadrant[q][0], kQuadrant[q][1], kQuadrant[q][2], kQuadrant[q][3]};
}

}  // namespace

class SdkOverlayApp : public VitrdE2E {
 protected:
  std::unique_ptr<Proc> app;
  std::string appKey() const { return tag + ".app"; }

  void startApp(const std::vector<std::string>& extra = {}) {
    app = std::make_unique<Proc>();
    std::vector<std::string> argv = {appPath(), appKey()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ASSERT_TRUE(app->start(argv, {"VRSIM_SOCKET=" + socket, "LIBGL_ALWAYS_SOFTWARE=1"}));
    ASSERT_GE(app->waitLine("texture shown", 10000), 0) << app->transcript();
  }

  // vrsim's capture of `key`, rows as the buffer holds them (the first row at the top).
  Rgba capture(const std::string& key) {
    Rgba p;
    std::string png = dir + "/capture.png";
    ctlOk({"capture", key, png});
    loadPngRgba(png, p.w, p.h, p.px);
    return p;
  }

  // The member `field` of the overlay `key` in `ctl overlays`, as JSON text.
  std::string overlayField(const std::string& key, const std::string& field) {
    JVal root;
    std::string error;
    if (!readDocument(ctl({"overlays"}), root, error)) return "";
    const JVal* list = root.get("overlays");
    for (const JVal& o : list ? list->items : std::vector<JVal>{}) {
      const JVal* k = o.get("key");
      const JVal* f = o.get(field);
      if (!k || k->text != key || !f) continue;
      if (f->kind == JVal::String) return f->text;
      std::string s;
      // Appended piece by piece: GCC 12 at -O3 takes a literal + temporary string for an overlapping copy.
      for (const JVal& v : f->items) s.append(s.empty() ? "" : " ").append(std::to_string(int(v.number)));
      return s;
    }
    return "";
  }

  // The capture upright, as the headset shows an OpenGL texture: its top row is the texture's
  // last GL row.
  void expectDrawn(int pressed) {
    Rgba c = capture(appKey());
    ASSERT_EQ(c.w, 64);
    ASSERT_EQ(c.h, 32);
    int wrong = 0;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        std::array<int, 4> want = expectedTexel(x, c.h - 1 - y, pressed);
        for (int i = 0; i < 4; i++) wrong += std::abs(int(c.at(x, y)[i]) - want[size_t(i)]) > 1;
      }
    EXPECT_EQ(wrong, 0) << "the capture's top-left texel is " << int(c.at(0, 0)[0]) << " " << int(c.at(0, 0)[1]) << " "
                        << int(c.at(0, 0)[2]) << " " << int(c.at(0, 0)[3]);
  }
};

TEST_F(SdkOverlayApp, ItsOverlaysShowWhatItDrewAndItsMouseEventsArrive) {
  startVrsim();
  startApp();
  EXPECT_GE(app->findLine("SetOverlayRaw: VROverlayError_None"), 0) << app->transcript();
  EXPECT_GE(app->findLine("tracking system vrsim"), 0) << app->transcript();
  EXPECT_GE(app->findLine("headset class 1, error 0"), 0) << app->transcript();
  OverlayInfo o = overlay(appKey());
  ASSERT_TRUE(o.found);
  EXPECT_EQ(o.texW, 64);
  EXPECT_EQ(o.texH, 32);
  EXPECT_EQ(o.mouseW, 64);
  EXPECT_EQ(o.width, 0.5);
  EXPECT_EQ(overlayField(appKey(), "colorSpace"), "gamma");
  EXPECT_EQ(overlayField(appKey(), "bounds"), "0 0 1 1");
  EXPECT_EQ(overlayField(appKey() + ".raw", "bounds"), "0 1 1 0");
  EXPECT_EQ(overlayField(appKey(), "inputMethod"), "mouse");

  // The OpenGL texture, read back in the app's own context, upright.
  expectDrawn(-1);
  // The raw RGB bytes, opaque.
  Rgba raw = capture(appKey() + ".raw");
  ASSERT_EQ(raw.w, 4);
  ASSERT_EQ(raw.h, 2);
  for (int i = 0; i < 8; i++) {
    for (int ch = 0; ch < 3; ch++) EXPECT_EQ(int(raw.px[size_t(i) * 4 + size_t(ch)]), 10 * (i * 3 + ch + 1)) << i;
    EXPECT_EQ(int(raw.px[size_t(i) * 4 + 3]), 255) << i;
  }

  // An SRGB8_ALPHA8 texture's stored bytes, unconverted; a texture of another format is refused,
  // with one line in vrsim's log saying why.
  EXPECT_GE(app->findLine("SRGB8_ALPHA8 texture: VROverlayError_None"), 0) << app->transcript();
  EXPECT_GE(app->findLine("R8 texture: VROverlayError_InvalidTexture"), 0) << app->transcript();
  Rgba srgb = capture(appKey() + ".srgb");
  ASSERT_EQ(srgb.w, 8);
  const int srgbColour[4] = {64, 128, 192, 255};  // the app's clear colour
  for (int ch = 0; ch < 4; ch++) EXPECT_NEAR(int(srgb.px[size_t(27 * 4 + ch)]), srgbColour[ch], 1);
  vrsim->pump(50);
  EXPECT_GE(vrsim->findLine("IVROverlay::SetOverlayTexture: texture "), 0) << vrsim->transcript();
  EXPECT_GE(vrsim->findLine("has the internal format 0x8229, not RGBA8 or SRGB8_ALPHA8"), 0) << vrsim->transcript();

  // Mouse events in the overlay's mouse coordinates, y from the bottom as OpenVR's: a press at
  // (40, 20) lands on the app's top-right quadrant, and that is where the capture shows it white.
  ctlOk({"mouse", appKey(), "12.5", "7"});
  ctlOk({"mouse", appKey(), "40", "20", "--down", "--button", "right"});
  ctlOk({"mouse", appKey(), "40", "20", "--up"});
  ASSERT_GE(app->waitLine("mouse up 40.0 20.0 button 1", 5000), 0) << app->transcript();
  int move = app->findLine("mouse move 12.5 7.0 button 0");
  int down = app->findLine("mouse down 40.0 20.0 button 2");
  EXPECT_GE(move, 0) << app->transcript();
  EXPECT_GT(down, move) << app->transcript();
  EXPECT_GE(app->findLine("pressed quadrant 3"), 0) << app->transcript();
  ASSERT_TRUE(eventually(3000, [&] {
    Rgba c = capture(appKey());
    return c.w == 64 && c.at(63, 0)[2] == 255;
  }));
  expectDrawn(3);
  // An overlay that takes no mouse input gets none.
  int code = 0;
  ctl({"mouse", appKey() + ".raw", "1", "1"}, &code);
  EXPECT_NE(code, 0);

  app->signal(SIGTERM);
  EXPECT_EQ(exitCode(*app), 0) << app->transcript();
}

// What the wearer sees of it, placed half a metre wide a metre before the eyes: its picture upright
// (the quadrant it drew at the bottom of its GL rows at the bottom), and a press at mouse (40, 20)
// whitening the quadrant at the top right of what the wearer sees. Where each quadrant lands is
// worked out from the default scene's left eye (offset, field of view).
TEST_F(SdkOverlayApp, ItsPictureIsUprightInTheWearersViewAndAPressLandsWhereItIsSeen) {
  startVrsim();
  startApp();
  ctlOk({"place", appKey(), "--on", "head", "--at", "0", "0", "-1", "--width", "0.5"});
  const int kSide = 256;
  const double eyeX = -0.032, left = -1.25, right = 1.0, top = 1.1, bottom = -1.2;
  // The view's pixel of a point of the quad, in metres from its centre (x right, y up).
  auto pixelOf = [&](double x, double y) {
    double tx = x - eyeX, ty = y;  // tangents: the quad is 1 m away
    return std::pair<int, int>{int((tx - left) / (right - left) * kSide), int((top - ty) / (top - bottom) * kSide)};
  };
  auto expectQuadrants = [&](int pressed) {
    std::string png = dir + "/view.png";
    ctlOk({"view", "left", png, "--size", std::to_string(kSide) + "x" + std::to_string(kSide)});
    Rgba v;
    ASSERT_TRUE(loadPngRgba(png, v.w, v.h, v.px));
    ASSERT_EQ(v.w, kSide);
    // Quadrant q's centre: a quarter of the width (0.5 m) and of the height (0.25 m) from the middle.
    for (int q = 0; q < 3; q++) {  // the fourth is half transparent
      SCOPED_TRACE("quadrant " + std::to_string(q));
      auto [px, py] = pixelOf(q % 2 ? 0.125 : -0.125, q / 2 ? 0.0625 : -0.0625);
      std::array<int, 4> want = expectedTexel(q % 2 ? 48 : 16, q / 2 ? 24 : 8, pressed);
      for (int dy = -3; dy <= 3; dy += 3)
        for (int dx = -3; dx <= 3; dx += 3)
          for (int ch = 0; ch < 3; ch++)
            EXPECT_NEAR(int(v.at(px + dx, py + dy)[ch]), want[size_t(ch)], 3) << px + dx << ", " << py + dy << " channel " << ch;
    }
  };
  expectQuadrants(-1);
  // The top left as the wearer sees it, pressed: the mouse's y counts up from the bottom.
  ctlOk({"mouse", appKey(), "10", "28", "--down"});
  ASSERT_GE(app->waitLine("pressed quadrant 2", 5000), 0) << app->transcript();
  ASSERT_TRUE(eventually(3000, [&] {
    Rgba c = capture(appKey());
    return c.w == 64 && c.at(0, 0)[1] == 255;
  }));
  expectQuadrants(2);
  app->signal(SIGTERM);
  EXPECT_EQ(exitCode(*app), 0) << app->transcript();
}

// Its input actions as its manifest's binding for a thumbstick controller sets them up (the
// manifest lists a trackpad controller's binding first, which vrsim's controllers could not use):
// the right thumbstick's deflection and click, the left hand's pose; the left stick drives
// nothing. Its overlay asked for smooth scroll events and gets `ctl scroll`'s.
TEST_F(SdkOverlayApp, ItsActionsFollowTheThumbstickAndItsOverlayScrolls) {
  startVrsim();
  startApp({"--actions", std::string(TZO_SOURCE_DIR) + "/tests/sdk/overlay_app_actions.json"});
  ASSERT_GE(app->findLine("SetActionManifestPath: 0"), 0) << app->transcript();
  ASSERT_GE(app->waitLine("action hand valid at -0.20 1.30 -0.35", 5000), 0) << app->transcript();

  ctlOk({"stick", "right", "0.5", "-0.25"});
  ASSERT_GE(app->waitLine("action scroll 0.50 -0.25 from Right Hand vrsim Controller Thumbstick", 5000), 0)
      << app->transcript();
  ctlOk({"stick", "left", "0.9", "0.9"});
  ctlOk({"stick", "right", "0", "0", "--click"});
  ASSERT_GE(app->waitLine("action select on", 5000), 0) << app->transcript();
  ASSERT_GE(app->waitLine("action scroll 0.00 0.00 from Right Hand vrsim Controller Thumbstick", 5000), 0)
      << app->transcript();
  ctlOk({"stick", "right", "0", "0"});
  ASSERT_GE(app->waitLine("action select off", 5000), 0) << app->transcript();
  EXPECT_LT(app->findLine("action scroll 0.90"), 0) << "the left stick is bound to nothing\n" << app->transcript();
  EXPECT_LT(app->findLine("(not changed?)"), 0) << app->transcript();
  EXPECT_LT(app->findLine("UpdateActionState:"), 0) << app->transcript();

  ctlOk({"controller", "left", "--absent"});
  ASSERT_GE(app->waitLine("action hand invalid", 5000), 0) << app->transcript();

  ctlOk({"scroll", appKey(), "0", "1.5"});
  ASSERT_GE(app->waitLine("scroll smooth 0.00 1.50", 5000), 0) << app->transcript();
  int code = 0;
  ctl({"scroll", appKey(), "0", "1", "--discrete"}, &code);
  EXPECT_NE(code, 0) << "the overlay asked for smooth scroll events only";
  // The binding's entry for a trigger vrsim's controllers lack is said once in its log.
  vrsim->pump(50);
  EXPECT_GE(vrsim->findLine("overlay_app_bindings_knuckles.json: 1 entries name inputs"), 0) << vrsim->transcript();

  app->signal(SIGTERM);
  EXPECT_EQ(exitCode(*app), 0) << app->transcript();
}

// Its dashboard overlay shows only while the dashboard shows it, with an event for each change;
// the overlay and its thumbnail hold the raw pixels given.
TEST_F(SdkOverlayApp, ItsDashboardOverlayShowsWhenTheDashboardOpensOnIt) {
  startVrsim();
  startApp();
  ASSERT_GE(app->findLine("CreateDashboardOverlay: VROverlayError_None"), 0) << app->transcript();
  std::string dash = appKey() + ".dash";
  ASSERT_TRUE(overlay(dash).found);
  ASSERT_TRUE(overlay(dash + ".thumbnail").found);
  Rgba thumb = capture(dash + ".thumbnail");
  ASSERT_EQ(thumb.w, 1);
  EXPECT_EQ(int(thumb.px[0]), 200);
  EXPECT_EQ(int(thumb.px[2]), 50);
  Rgba main = capture(dash);
  ASSERT_EQ(main.w, 2);
  EXPECT_EQ(int(main.px[15]), 16);

  // The dashboard open on the Steam client's page: not shown.
  ctlOk({"dashboard", "on"});
  ctlOk({"dashboard", "off"});
  ctlOk({"dashboard", "on", "--show", dash});
  ASSERT_GE(app->waitLine("dashboard overlay shown, visible yes", 5000), 0) << app->transcript();
  ctlOk({"dashboard", "off"});
  ASSERT_GE(app->waitLine("dashboard overlay hidden, visible no", 5000), 0) << app->transcript();
  EXPECT_EQ(app->countLines("dashboard overlay shown"), 1) << app->transcript();
  // Each event on the queues SteamVR delivers it to: the dashboard overlay's own and the system's
  // (the dashboard's opening and closing reach no overlay but the dashboard overlay).
  for (const char* event : {"VREvent_OverlayShown", "VREvent_OverlayHidden", "VREvent_DashboardActivated",
                            "VREvent_DashboardDeactivated"}) {
    SCOPED_TRACE(event);
    EXPECT_GE(app->waitLine(std::string("dashboard overlay queue: ") + event, 5000), 0) << app->transcript();
    EXPECT_GE(app->waitLine(std::string("system queue: ") + event, 5000), 0) << app->transcript();
    EXPECT_LT(app->findLine(std::string("world overlay queue: ") + event), 0) << app->transcript();
  }
  int code = 0;
  ctl({"dashboard", "on", "--show", appKey()}, &code);
  EXPECT_NE(code, 0) << "a world overlay is no dashboard overlay";

  app->signal(SIGTERM);
  EXPECT_EQ(exitCode(*app), 0) << app->transcript();
}

// `ctl quit-event` reaches the application on its overlays' queues too, where it reads it and exits.
TEST_F(SdkOverlayApp, ItExitsOnTheQuitEventFromItsOverlaysQueue) {
  startVrsim();
  startApp();
  ASSERT_GE(app->waitLine("texture shown", 5000), 0) << app->transcript();
  ctlOk({"quit-event"});
  ASSERT_GE(app->waitLine("quit", 5000), 0) << app->transcript();
  EXPECT_GE(app->findLine("world overlay queue: VREvent_Quit"), 0) << app->transcript();
  EXPECT_EQ(exitCode(*app), 0) << app->transcript();
}

// `ctl stop` tells the applications to quit first, as SteamVR does, and waits for them a moment:
// the application reads the quit from its overlay's queue and exits before the runtime is gone.
TEST_F(SdkOverlayApp, ItExitsWhenTheRuntimeStops) {
  startVrsim();
  startApp();
  ctlOk({"stop"});
  ASSERT_GE(app->waitLine("quit", 5000), 0) << app->transcript();
  EXPECT_EQ(exitCode(*app), 0) << app->transcript();
  ASSERT_TRUE(vrsim->waitExit(5000));
  vrsim.reset();
}

// ShowDashboard from the application opens the dashboard on its overlay.
TEST_F(SdkOverlayApp, ShowDashboardOpensTheDashboardOnItsOverlay) {
  startVrsim();
  startApp({"--show-dashboard"});
  ASSERT_GE(app->waitLine("dashboard overlay shown, visible yes", 5000), 0) << app->transcript();
  EXPECT_NE(ctl({"state"}).find("\"dashboard\": true"), std::string::npos) << ctl({"state"});
  app->signal(SIGTERM);
  EXPECT_EQ(exitCode(*app), 0) << app->transcript();
}

TEST_F(SdkOverlayApp, ItSurvivesTheRuntimesFaultsWithoutHanging) {
  startVrsim();
  startApp();

  // The runtime stopped (no answer within the client's time limit) and continued: the app goes on.
  vrsim->signal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  vrsim->signal(SIGCONT);
  ctlOk({"mouse", appKey(), "1", "2"});
  EXPECT_GE(app->waitLine("mouse move 1.0 2.0", 5000), 0) << app->transcript();
  expectDrawn(-1);

  // The compositor gone: submissions fail, reported once, and the app stays responsive.
  ctlOk({"kill-compositor"});
  EXPECT_GE(app->waitLine("SetOverlayTexture: VROverlayError_RequestFailed", 5000), 0) << app->transcript();

  // The runtime gone altogether, without a word (a signal stops it at once): every call fails
  // fast, nothing hangs, SIGTERM still ends it.
  vrsim->signal(SIGTERM);
  ASSERT_TRUE(vrsim->waitExit(5000));
  vrsim.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  app->pump(0);
  EXPECT_FALSE(app->exited) << app->transcript();
  long long before = monoMs();
  app->signal(SIGTERM);
  EXPECT_EQ(exitCode(*app, 3000), 0) << app->transcript();
  EXPECT_LT(monoMs() - before, 2000);
  EXPECT_EQ(app->out.back(), "exit");
}

// Placing overlays as the headset's interface does, and the world the view takes from the runtime:
// `place` options and refusals, `place-box` giving each eye exactly its own face image on the box
// riding the controller, and the view's world surviving its trip through JSON.
#include <gtest/gtest.h>
#include <openvr.h>
#include <unistd.h>

#include <cmath>

#include "camera.h"
#include "control.h"
#include "runtime.h"
#include "view_math.h"
#include "view_source.h"

using namespace tzo;

namespace {

using namespace vrsim;

Runtime runtimeWithDaemon() {
  Runtime rt;
  initRuntime(rt, defaultWorld(), monoNowNs());
  Overlay o;
  o.handle = rt.nextOverlayHandle++;
  o.key = "gizmod.pod";
  o.owner = 7;
  o.flags = vr::VROverlayFlags_IsPremultiplied;
  rt.overlays[o.handle] = o;
  return rt;
}

CtlReply run(Runtime& rt, std::vector<std::string> args) { return runControl(rt, args, monoNowNs()); }

TEST(VrsimPlacement, PlaceSetsWhatTheCompositorDrawsAndRefusesNonsenseWhole) {
  Runtime rt = runtimeWithDaemon();
  ASSERT_TRUE(run(rt, {"place", "valve.steam.gamepadui.main", "--sort", "3"}).ok);
  CtlReply r =
      run(rt, {"place", "gizmod.pod", "--like", "valve.steam.gamepadui.main", "--bounds", "0", "0", "1",
               "0.5", "--sort", "2", "--stereo", "--colour", "1", "0.5", "0.25", "--alpha", "0.5", "--show"});
  ASSERT_TRUE(r.ok) << r.text;
  const Overlay& o = *overlayByKey(rt, "gizmod.pod");
  const Overlay& steam = *overlayByKey(rt, "valve.steam.gamepadui.main");
  EXPECT_FLOAT_EQ(o.width, steam.width);
  EXPECT_FLOAT_EQ(o.placement.t.z, steam.placement.t.z);
  EXPECT_FLOAT_EQ(o.bounds[3], 0.5f);
  EXPECT_EQ(o.sortOrder, 2u);
  EXPECT_EQ(o.flags, uint32_t(vr::VROverlayFlags_IsPremultiplied | vr::VROverlayFlags_SideBySide_Parallel));
  EXPECT_FLOAT_EQ(o.colour[2], 0.25f);
  EXPECT_FLOAT_EQ(o.alpha, 0.5f);
  EXPECT_TRUE(o.visible);
  ASSERT_TRUE(run(rt, {"place", "gizmod.pod", "--on", "right", "--at", "0", "0.1", "0", "--mono"}).ok);
  EXPECT_EQ(o.relativeTo, 2u);
  EXPECT_EQ(o.flags, uint32_t(vr::VROverlayFlags_IsPremultiplied));
  // The runtime's own answers follow the controller too: the overlay coordinates' transform, and the
  // camera, which films a Steam overlay placed on it where it is.
  ASSERT_TRUE(run(rt, {"place", "valve.steam.gamepadui.main", "--on", "right", "--at", "0", "0.1", "0"}).ok);
  rt.world.right.motion.position = {0.3f, 1.2f, -0.4f};
  Pose onHand;
  ASSERT_TRUE(overlayWorldPose(rt, steam, monoNowNs(), onHand));
  EXPECT_NEAR(onHand.t.y, 1.3f, 1e-6);
  rt.world.dashboard = true;
  std::vector<CameraQuad> filmed = steamQuads(rt);
  ASSERT_EQ(filmed.size(), 1u);
  EXPECT_NEAR(filmed[0].centre.x, 0.3f, 1e-6);
  EXPECT_NEAR(filmed[0].centre.y, 1.3f, 1e-6);
  // A bound selecting half the texture's width doubles the quad's height.
  float full = overlayHeight(steam);
  ASSERT_TRUE(run(rt, {"place", "valve.steam.gamepadui.main", "--bounds", "0", "0", "0.5", "1"}).ok);
  EXPECT_NEAR(overlayHeight(steam), 2 * full, 1e-6);

  // A refused option changes nothing, not even the options before it.
  const std::vector<std::vector<std::string>> refused = {
      {"place", "nobody"},
      {"place", "gizmod.pod", "--width", "2", "--bounds", "0.5", "0", "0.5", "1"},
      {"place", "gizmod.pod", "--width", "2", "--sort", "-1"},
      {"place", "gizmod.pod", "--width", "2", "--alpha", "1.5"},
      {"place", "gizmod.pod", "--width", "2", "--on", "elbow"},
      {"place", "gizmod.pod", "--width", "2", "--like", "nobody"},
      {"place", "gizmod.pod", "--width", "2", "--at", "0", "nan", "0"},
  };
  for (const auto& args : refused) {
    EXPECT_FALSE(run(rt, args).ok) << args.back();
    EXPECT_NE(overlayByKey(rt, "gizmod.pod")->width, 2.0f) << args.back();
  }
}

// The default layout of gizmod's texture: its box and the six faces with their images.
struct Face {
  v3 c, u, v, n;
  float sizeU, sizeV;
  int x, y, w, h;
};
const float kHx = 0.0464875f, kHy = 0.07515625f, kHz = 0.0115625f;
const Face kFaces[6] = {
    {{0, 0, kHz}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 2 * kHx, 2 * kHy, 7, 7, 390, 631},
    {{0, 0, -kHz}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 2 * kHx, 2 * kHy, 879, 7, 390, 631},
    {{kHx, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 2 * kHz, 2 * kHy, 1751, 7, 97, 631},
    {{-kHx, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 2 * kHz, 2 * kHy, 2037, 7, 97, 631},
    {{0, kHy, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 2 * kHx, 2 * kHz, 7, 716, 390, 97},
    {{0, -kHy, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 2 * kHx, 2 * kHz, 879, 716, 390, 97},
};
constexpr float kTexW = 2496, kTexH = 952;

std::string faceNumbers() {
  std::string s;
  for (const Face& f : kFaces) {
    const float n[14] = {f.c.x, f.c.y, f.c.z, f.u.x, f.u.y, f.u.z,   f.v.x,
                         f.v.y, f.v.z, f.n.x, f.n.y, f.n.z, f.sizeU, f.sizeV};
    for (float v : n) s += std::to_string(v) + " ";
    s += std::to_string(f.x) + " " + std::to_string(f.y) + " " + std::to_string(f.w) + " " +
         std::to_string(f.h) + " ";
  }
  return s;
}

TEST(VrsimPlacement, EachEyeSeesItsOwnFaceImageOnTheBoxInTheHand) {
  Runtime rt = runtimeWithDaemon();
  CtlReply r =
      run(rt, {"place-box", "gizmod.pod", "--tex", "2496",  "952",  "--faces", faceNumbers(), "--hand",
               "right",     "--centre",   "0",     "0.02",  "0",    "--video", "1744",        "709",
               "--screen",  "0",          "0.03",  "0.008", "0.03", "0.022"});
  ASSERT_TRUE(r.ok) << r.text;
  rt.world.right.motion.position = {0.3f, 1.2f, -0.4f};
  ViewSource src;
  takeViewSource(rt, monoNowNs(), src);
  const char* names[6] = {"front", "back", "right", "left", "top", "bottom"};
  for (int f = 0; f < 6; f++) {
    const Face& face = kFaces[f];
    const wearer::Overlay* o = nullptr;
    for (const wearer::Overlay& v : src.scene.overlays)
      if (v.key == std::string("gizmod.pod.box.") + names[f]) o = &v;
    ASSERT_NE(o, nullptr) << names[f];
    wearer::Overlay withPixels = *o;
    withPixels.pixels = {reinterpret_cast<const uint8_t*>(""), uint32_t(kTexW), uint32_t(kTexH),
                         uint32_t(kTexW) * 4};
    // Each eye's half of the bounds is its image with the same 7-pixel margin on either side.
    for (int eye = 0; eye < 2; eye++) {
      float b[4];
      wearer::eyeBounds(withPixels, eye, b);
      float image = float(face.x + eye * (face.w + 14));
      EXPECT_NEAR(b[0] * kTexW, image - 7, 1e-2) << names[f] << " eye " << eye;
      EXPECT_NEAR(b[2] * kTexW, image + face.w + 7, 1e-2) << names[f] << " eye " << eye;
      // Texture rows run up the face: the quad's top edge shows the image's last row.
      EXPECT_NEAR(b[1] * kTexH, face.y + face.h + 7, 1e-2) << names[f];
      EXPECT_NEAR(b[3] * kTexH, face.y - 7, 1e-2) << names[f];
    }
    // The quad is the face grown by the margins, centred on it, riding the right controller.
    EXPECT_NEAR(o->width, face.sizeU * (face.w + 14) / face.w, 1e-6) << names[f];
    EXPECT_NEAR(wearer::overlayHeight(withPixels), face.sizeV * (face.h + 14) / face.h, 2e-4) << names[f];
    Pose world;
    ASSERT_TRUE(wearer::overlayPose(src.scene, *o, world));
    v3 want = rt.world.right.motion.position + face.c + v3{0, 0.02f, 0};
    EXPECT_NEAR(world.t.x, want.x, 1e-5);
    EXPECT_NEAR(world.t.y, want.y, 1e-5);
    EXPECT_NEAR(world.t.z, want.z, 1e-5);
    v3 normal{world.m[2], world.m[5], world.m[8]};
    EXPECT_NEAR(dot(normal, face.n), 1, 1e-5) << names[f] << " faces outward";
  }
  // The video behind the screen: the first copy, upright, under the faces in sort order.
  const wearer::Overlay* video = nullptr;
  for (const wearer::Overlay& v : src.scene.overlays)
    if (v.key == "gizmod.pod.box.video") video = &v;
  ASSERT_NE(video, nullptr);
  EXPECT_NEAR(video->bounds[0] * kTexW, 1744, 1e-2);
  EXPECT_NEAR(video->bounds[3] * kTexH, 709 + 240, 1e-2);
  EXPECT_NEAR(video->width, 0.06f, 1e-6);
  EXPECT_LT(video->sortOrder, src.scene.overlays.back().sortOrder);

  EXPECT_FALSE(run(rt, {"place-box", "gizmod.pod", "--tex", "2496", "952", "--faces", "1 2 3"}).ok);
  EXPECT_FALSE(run(rt, {"place-box", "nobody", "--tex", "2496", "952", "--faces", faceNumbers()}).ok);
}

TEST(VrsimPlacement, TheViewsWorldSurvivesItsTripThroughJson) {
  Runtime rt = runtimeWithDaemon();
  ASSERT_TRUE(run(rt, {"place", "gizmod.pod", "--on", "left",     "--at",     "0.1",  "0.2",   "0.3",
                       "--ypr", "10",         "20",   "30",       "--bounds", "0.1",  "0.2",   "0.7",
                       "0.9",   "--sort",     "4",    "--stereo", "--alpha",  "0.25", "--show"})
                  .ok);
  rt.world.left.tracked = false;
  rt.world.display.fov[1].right = 1.4f;
  ViewSource a;
  takeViewSource(rt, monoNowNs(), a);
  std::vector<int> fds;  // no texture was submitted
  ViewSource b;
  std::string error;
  ASSERT_TRUE(readViewSource(viewSourceJson(a), fds, b, error)) << error;
  ASSERT_EQ(b.scene.overlays.size(), a.scene.overlays.size());
  EXPECT_FLOAT_EQ(b.scene.eyes[1].fov.right, 1.4f);
  EXPECT_EQ(b.eyeW, a.eyeW);
  for (size_t i = 0; i < a.scene.overlays.size(); i++) {
    const wearer::Overlay &x = a.scene.overlays[i], &y = b.scene.overlays[i];
    EXPECT_EQ(x.key, y.key);
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.relativeTo, y.relativeTo);
    EXPECT_EQ(x.sortOrder, y.sortOrder);
    EXPECT_FLOAT_EQ(x.alpha, y.alpha);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(x.bounds[k], y.bounds[k]);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(x.transform.m[k], y.transform.m[k], 1e-6);
    EXPECT_EQ(a.from[i].steam, b.from[i].steam);
  }
  ASSERT_EQ(b.scene.devices.size(), 3u);
  EXPECT_FALSE(b.scene.devices[1].valid) << "the untracked left controller";
  // A world whose textures and descriptors disagree, or that is not whole, is refused.
  int fd = dup(0);
  std::vector<int> one = {fd};
  EXPECT_FALSE(readViewSource(viewSourceJson(a), one, b, error));
  close(fd);
  EXPECT_FALSE(readViewSource("{\"eyeSize\": [100, 100]}", fds, b, error));
  EXPECT_FALSE(readViewSource("[1, 2]", fds, b, error));
  // Without the compositor nothing is composited.
  EXPECT_TRUE(run(rt, {"view"}).ok);
  rt.compositorUp = false;
  EXPECT_FALSE(run(rt, {"view"}).ok);
}

// The camera films what the compositor shows: the Steam client's panels only while the dashboard
// shows them. The default world (dashboard hidden, the main window visible) films none, so vitrd,
// which masks the interface only while the dashboard shows, learns none of it as room.
TEST(VrsimPlacement, TheCameraFilmsTheSteamInterfaceOnlyWithTheDashboard) {
  Runtime rt = runtimeWithDaemon();
  ASSERT_TRUE(run(rt, {"steam", "valve.steam.gamepadui.bar", "--size", "1920x200", "--at", "0", "1.2", "-1.4",
                       "--show"})
                  .ok);
  const struct {
    bool dashboard, mainShown;
    size_t filmed;
  } cases[] = {{false, true, 0}, {true, true, 2}, {true, false, 1}, {false, false, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(run(rt, {"dashboard", c.dashboard ? "on" : "off"}).ok);
    ASSERT_TRUE(run(rt, {"steam", "valve.steam.gamepadui.main", c.mainShown ? "--show" : "--hide"}).ok);
    EXPECT_EQ(steamQuads(rt).size(), c.filmed)
        << "dashboard " << c.dashboard << ", main window " << c.mainShown;
  }
}

}  // namespace

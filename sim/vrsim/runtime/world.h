// What the simulated headset tracks and shows: the wearer's head and eyes, the two controllers
// with their thumbsticks, the display's timing, the dashboard and the Steam client's gamepad
// overlays. A scene file (scene.h) fills it; control commands change it while vrsim runs. Tracked
// motion (Motion, poseAt) is shared with the client library (tracking.h).
#pragma once

#include <string>
#include <vector>

#include "pose.h"
#include "tracking.h"

using namespace tzo;

namespace vrsim {

// The thumbstick as the controller's render model moves it: deflection -1..1 sideways (x, to the
// controller's right) and forward (y, away from the wearer), pushed in or not, about the stick's
// pivot and rest axis in the controller's frame.
struct Thumbstick {
  float x = 0, y = 0;
  bool click = false;
  v3 pivot;
  v3 axis;
};

struct Controller {
  bool present = true;
  bool tracked = true;        // connected but lost by tracking: its pose is invalid
  bool hasThumbstick = true;  // its render model has a "thumbstick" component
  Motion motion;
  std::string renderModel;
  Thumbstick stick;
};

// A Steam gamepad overlay as the scene places it: `size` is its texture and mouse-scale size in
// pixels, `at` its centre, `ypr` its orientation (facing +z at 0, 0, 0), `width` in metres.
// `picture` is a PNG the wearer's view shows on it (empty: the generated stand-in of the interface).
struct SteamPanel {
  std::string key;
  int w = 1920, h = 1080;
  v3 at{0, 1.6f, -1.43f};
  v3 ypr;
  float width = 0.98f;
  bool visible = true;
  std::string picture;
};

// The headset's display as the wearer's view draws it: each eye's picture in pixels and its field
// of view as the tangents of its half-angles (left and bottom negative), wider on the outer side.
struct EyeFov {
  float left = -1, right = 1, top = 1, bottom = -1;
};
struct Display {
  int eyeW = 1440, eyeH = 1600;
  EyeFov fov[2] = {{-1.25f, 1.0f, 1.1f, -1.2f}, {-1.0f, 1.25f, 1.1f, -1.2f}};
};

// The passthrough camera: a V4L2 capture device at `path` delivering `width` x `height` RGB24
// frames of `stride` bytes a line (0: width x 3) `hz` times a second, each `latencyMs` after its
// exposure, filmed from the `rightEye` (else the left) eye through the calibration su, ou, sv, ov
// (feed u = su x tangent x + ou, feed v = sv x tangent y + ov). The defaults match the glass
// daemon's feed defaults.
constexpr uint32_t kMaxCameraSide = 2048;
constexpr uint32_t kMaxCameraStride = 8192;  // a frame fits the camera ring's 16 MiB slots

struct CameraSpec {
  bool present = true;
  std::string path = "/dev/video99";
  uint32_t width = 1280, height = 960, stride = 0;
  float hz = 30;
  float latencyMs = 14;
  bool rightEye = true;
  float su = 0.5617f, ou = 0.4998f, sv = -0.9998f, ov = 0.4997f;
  bool stripes = false;  // films the stripes chart (far away in every direction) instead of the box room
};

// The play area's sides without a scene, and the range a scene or an application may set.
constexpr float kDefaultPlayArea = 2.0f;
constexpr float kMinPlayArea = 0.1f, kMaxPlayArea = 100.0f;

struct World {
  Motion head;
  v3 eyeLeft{-0.032f, 0, 0};
  v3 eyeRight{0.032f, 0, 0};
  float displayHz = 90;
  float vsyncToPhotonsS = 0.011f;
  Display display;
  bool dashboard = false;
  Controller left, right;
  std::vector<SteamPanel> steam;
  CameraSpec camera;
  // The play area's width (x) and depth (z) in metres, centred on the standing origin.
  float playArea[2] = {kDefaultPlayArea, kDefaultPlayArea};
};

// The transform of the thumbstick component in the controller's frame: the stick tilted about its
// pivot so that a reader taking the rotation's quaternion q (w >= 0) finds
// (q.xyz x axis) . S / 0.165 = x and . F / 0.165 = y, with S and F the controller's right and
// forward directions made perpendicular to the axis; a click sinks the stick 1 mm along its axis.
Pose thumbstickTransform(const Thumbstick& t);

// The default scene: the wearer at (0, 1.6, 0) looking along -z, eyes 0.064 m apart, 90 Hz, the
// dashboard hidden, both controllers present, and the main Steam window (1920 x 1080 px, 0.98 m
// wide) 1.43 m ahead.
World defaultWorld();

}  // namespace vrsim

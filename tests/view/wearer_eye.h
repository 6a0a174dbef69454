// The wearer's left eye in the end-to-end tests that read its view: the default scene's eye and
// Steam main window (sim/vrsim/runtime/world.h), the head moved to 0.55 m from the window so that
// the gaps between its cards are several view pixels wide.
#pragma once

namespace wearer_eye {

constexpr int kEye = 480;  // the view's side in pixels
constexpr float kHeadZ = -0.88f;
constexpr float kFov[4] = {-1.25f, 1.0f, 1.1f, -1.2f};  // left, right, top, bottom tangents
constexpr float kWindowZ = -1.43f, kWindowY = 1.6f, kWindowW = 0.98f;
constexpr int kSteamW = 1920, kSteamH = 1080;

// The main window's pixel that the left eye's view pixel (x, y) sees on the window's plane.
inline void windowPixel(int x, int y, float& sx, float& sy) {
  float tx = kFov[0] + (x + 0.5f) / kEye * (kFov[1] - kFov[0]);
  float ty = kFov[2] - (y + 0.5f) / kEye * (kFov[2] - kFov[3]);
  float t = kHeadZ - kWindowZ;  // along (tx, ty, -1) from the eye to the window's plane
  float mpp = kWindowW / kSteamW;
  sx = (-0.032f + tx * t + kWindowW / 2) / mpp;
  sy = (kWindowY + mpp * kSteamH / 2 - (kWindowY + ty * t)) / mpp;
}

}  // namespace wearer_eye

// The wearer view's shader texts, embedded at build time: its own files (sim/view/shaders/) and the
// test room of the glass daemon's backdrop, which is what the camera stand-in films.
#pragma once

#include <array>
#include <string_view>

struct ViewShaderText {
  const char* name;  // file name
  std::string_view text;
};

// In this order: "fullscreen.vert", "passthrough.frag", "overlay.vert", "overlay.frag".
extern const std::array<ViewShaderText, 4> kViewShaders;
// "testroom.glsl".
extern const std::array<ViewShaderText, 1> kViewRoomShader;

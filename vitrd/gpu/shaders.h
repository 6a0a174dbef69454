// The glass daemon's built-in shader texts: the files of vitrd/shaders/, embedded at build time.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tzo::vitrd {

struct ShaderText {
  const char* name;  // file name, also the name looked up under --shaders
  std::string_view text;
};

// In this order: "common.glsl", "testroom.glsl", "fullscreen.vert", "glass.frag", "hfill.frag",
// "pull.frag", "push.frag", "room_update.frag", "row.frag", "testroom.frag", "view.frag".
extern const std::array<ShaderText, 11> kShaders;

// The texts every program shares, read once at start-up: the helpers, the test room's helpers and
// the whole vertex source (header + helpers + a line feed + "fullscreen.vert").
struct ShaderSources {
  std::string common;
  std::string testRoom;
  std::string vertex;
};

// A fragment source: header + `defines` + helpers + a line feed, then in the test-room form the
// test room's helpers + a line feed, then the fragment file's text.
std::string fragmentSource(const ShaderSources& s, const std::string& fragment, bool testRoom,
                           const char* defines = "");

}  // namespace tzo::vitrd

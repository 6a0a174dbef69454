// A linked GPU program with its record of uniform locations, and the compile-and-link helper.
#pragma once

#include <GLES3/gl3.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "pose.h"

namespace tzo {

// Prepended to every shader of the glass daemon.
inline constexpr const char kShaderHeader[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n";

struct Program {
  GLuint id = 0;      // 0 until linked
  std::string name;   // as given to linkProgram, for messages
  // Uniform name to location. Every link refills it with each name its stages declare (-1 for one
  // the compiler dropped as unused), so a draw looks names up here and never asks GL.
  std::map<std::string, int, std::less<>> locs;
  // Names asked for that no stage declares, each reported once (with GL checks on).
  std::set<std::string, std::less<>> undeclared;

  // The uniform's location. A name missing from the record (an array element, a struct member, or
  // one no stage declares) is asked of GL once and kept. With GL checks on (gl_debug.h) a name that
  // no stage declares is kept apart and prints "gl uniform: program <name> declares no uniform
  // <uniform>" once.
  int loc(std::string_view uniform);
  // Setters on the program currently in use; a location of -1 (unused uniform) is ignored by GL.
  void set(std::string_view uniform, float v);
  void set(std::string_view uniform, int v);
  void set(std::string_view uniform, float x, float y, float z);
  void set(std::string_view uniform, v3 v);
  void mat4(std::string_view uniform, const float* m16);
};

// Compiles both stages and links them into `p`. A stage that does not compile prints
// "shader <name> failed:" and the driver's log, a failed link "program <name> link failed:" and its
// log, all to standard error; `p` is then left as it was.
bool linkProgram(Program& p, const std::string& vertexSource, const std::string& fragmentSource,
                 const char* name);

}  // namespace tzo

// A linked GPU program with its cache of uniform locations, and the compile-and-link helper.
#pragma once

#include <GLES3/gl3.h>

#include <map>
#include <string>

// Prepended to every shader of the glass daemon.
inline constexpr const char kShaderHeader[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n";

struct Program {
  GLuint id = 0;                    // 0 until linked
  std::map<std::string, int> locs;  // uniform name to location, -1 included; emptied by every link

  // The uniform's location, asked of GL once per name (a miss is cached as -1 too).
  int loc(const std::string& name);
  // Setters on the program currently in use; an unknown name (-1) is ignored by GL.
  void set(const std::string& name, float v);
  void set(const std::string& name, int v);
  void set(const std::string& name, float x, float y, float z);
  void mat4(const std::string& name, const float* m16);
};

// Compiles both stages and links them into `p`. A stage that does not compile prints
// "shader <name> failed:" and the driver's log, a failed link "program <name> link failed:" and its
// log, all to standard error; `p` is then left as it was.
bool linkProgram(Program& p, const std::string& vertexSource, const std::string& fragmentSource,
                 const char* name);

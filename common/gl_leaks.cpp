// The teardown's leak probe.
#include "gl_leaks.h"

#include <cstdio>

#include "log.h"

namespace tzo {

std::vector<std::string> liveGlObjects(GLuint upTo) {
  glUseProgram(0);
  struct Kind {
    const char* name;
    GLboolean (*alive)(GLuint);
  };
  const Kind kinds[] = {{"program", glIsProgram},         {"shader", glIsShader},
                        {"texture", glIsTexture},         {"framebuffer", glIsFramebuffer},
                        {"renderbuffer", glIsRenderbuffer}, {"buffer", glIsBuffer},
                        {"vertex array", glIsVertexArray}};
  std::vector<std::string> live;
  for (const Kind& k : kinds)
    for (GLuint name = 1; name <= upTo; name++)
      if (k.alive(name) == GL_TRUE) live.push_back(std::string(k.name) + " " + std::to_string(name));
  return live;
}

void reportGlLeaks() {
  for (const std::string& object : liveGlObjects())
    tzo::logging::say("gl", tzo::logging::Level::warn, "gl leak: %s", object.c_str());
  std::fflush(stdout);
}

}  // namespace tzo

// Program's uniform cache and setters, and linkProgram.
#include "program.h"

#include <cstdio>

namespace {

// 0 when the stage does not compile, after printing its log.
GLuint compile(GLenum stage, const std::string& source, const char* name) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  // The length is passed explicitly, so GL does not look for a terminating zero.
  GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  // A longer log is cut to 4095 bytes and its terminating zero.
  char log[4096] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  std::fprintf(stderr, "shader %s failed:\n%s\n", name, log);
  glDeleteShader(shader);
  return 0;
}

}  // namespace

int Program::loc(const std::string& name) {
  auto it = locs.find(name);
  if (it != locs.end()) return it->second;
  int location = glGetUniformLocation(id, name.c_str());
  // A result of -1 is stored like any other, so a uniform the linker dropped costs one query and
  // not one per call.
  locs.emplace(name, location);
  return location;
}

// The overload chosen must match the type in the shader: glUniform1f on an int or sampler uniform
// is a GL error and sets nothing. A literal 0 picks the int form, 0.0f the float form.
void Program::set(const std::string& name, float v) { glUniform1f(loc(name), v); }
void Program::set(const std::string& name, int v) { glUniform1i(loc(name), v); }
void Program::set(const std::string& name, float x, float y, float z) { glUniform3f(loc(name), x, y, z); }
// GL_FALSE means no transposing: the 16 floats must already be in column-major order, unlike the
// row order of Pose::m.
void Program::mat4(const std::string& name, const float* m16) {
  glUniformMatrix4fv(loc(name), 1, GL_FALSE, m16);
}

bool linkProgram(Program& p, const std::string& vertexSource, const std::string& fragmentSource,
                 const char* name) {
  // Both stages are compiled before either result is checked, so one run prints the errors of
  // both.
  GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, name);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, name);
  if (!vs || !fs) {
    // The stage that did compile is not needed any more.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  // A shader that is still attached is only marked for deletion; GL frees it along with the
  // program, so both the success and the failure path need to deal with prog alone.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[4096] = {};
    glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    std::fprintf(stderr, "program %s link failed:\n%s\n", name, log);
    glDeleteProgram(prog);
    return false;
  }
  // The old program goes only now that the new one has linked, so a failed reload keeps the
  // working one. Locations belong to one linked program, so the cache must be emptied with it.
  if (p.id) glDeleteProgram(p.id);
  p.id = prog;
  p.locs.clear();
  return true;
}

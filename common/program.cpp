// Program's uniform record and setters, and linkProgram.
#include "program.h"

#include <cstdio>

#include "gl_debug.h"
#include "log.h"
#include "uniform_decls.h"

namespace tzo {

namespace {

// 0 when the stage does not compile, after printing its log.
GLuint compile(GLenum stage, const std::string& source, const char* name) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char log[4096] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  tzo::logging::sayErr("gl", tzo::logging::Level::error, "shader %s failed:\n%s", name, log);
  glDeleteShader(shader);
  return 0;
}

}  // namespace

// Looks in the record, then among the names already reported, and asks GL only for a name in
// neither. The answer is kept even when it is -1, so a uniform the linker dropped is not queried
// again. With checks off an undeclared name goes into locs too, and so is not reported later.
int Program::loc(std::string_view uniform) {
  auto it = locs.find(uniform);
  if (it != locs.end()) return it->second;
  if (undeclared.find(uniform) != undeclared.end()) return -1;
  std::string key(uniform);
  const int location = glGetUniformLocation(id, key.c_str());
  // Every declared whole name is in the record since the link; an element or member is declared
  // when the name it stands under is.
  const std::string_view base = uniformBaseName(uniform);
  const bool declared = base != uniform && locs.find(base) != locs.end();
  if (location < 0 && !declared && glChecksEnabled()) {
    tzo::logging::say("gl", tzo::logging::Level::warn, "gl uniform: program %s declares no uniform %s",
                      name.c_str(), key.c_str());
    std::fflush(stdout);
    // Kept apart from locs, so the warning comes once for each name until the next successful
    // link.
    undeclared.insert(std::move(key));
  } else {
    locs.emplace(std::move(key), location);
  }
  return location;
}

// glUniform calls act on the program in use, so this program has to be made current with
// glUseProgram first. GL ignores a location of -1 without an error.
void Program::set(std::string_view uniform, float v) { glUniform1f(loc(uniform), v); }
void Program::set(std::string_view uniform, int v) { glUniform1i(loc(uniform), v); }
void Program::set(std::string_view uniform, float x, float y, float z) { glUniform3f(loc(uniform), x, y, z); }
void Program::set(std::string_view uniform, v3 v) { glUniform3f(loc(uniform), v.x, v.y, v.z); }
void Program::mat4(std::string_view uniform, const float* m16) {
  glUniformMatrix4fv(loc(uniform), 1, GL_FALSE, m16);
}

bool linkProgram(Program& p, const std::string& vertexSource, const std::string& fragmentSource,
                 const char* name) {
  // Both stages are compiled before either is checked, so one attempt prints the errors of both.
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
  // An attached shader is only marked for deletion here and goes when the program does.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[4096] = {};
    glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    tzo::logging::sayErr("gl", tzo::logging::Level::error, "program %s link failed:\n%s", name, log);
    glDeleteProgram(prog);
    return false;
  }
  // The old program is replaced only after a successful link, so a failed one leaves p as it was.
  // Uniform values do not carry over to the new program: the caller has to set them again.
  if (p.id) glDeleteProgram(p.id);
  p.id = prog;
  p.name = name;
  p.locs.clear();
  p.undeclared.clear();
  // A declared uniform that the linker dropped is recorded with -1, so loc finds it and prints no
  // warning.
  for (const std::string* source : {&vertexSource, &fragmentSource})
    for (const std::string& uniform : declaredUniforms(*source))
      p.locs.emplace(uniform, glGetUniformLocation(prog, uniform.c_str()));
  return true;
}

}  // namespace tzo

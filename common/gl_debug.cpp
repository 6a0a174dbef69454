// The switch of the GL checks and the debug-output callback that prints GL errors.
#include "gl_debug.h"

#include <EGL/egl.h>
// After gl3.h, which defines what the extension header builds on.
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx.h"
#include "log.h"

namespace tzo {

namespace {

#ifdef TZO_GL_CHECKS
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

// A value not in the list is given in hex, such as "0x1234", so an unknown enum still shows in the
// line.
std::string enumName(GLenum value, std::initializer_list<std::pair<GLenum, const char*>> names) {
  for (const auto& [v, name] : names)
    if (v == value) return name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", value);
  return hex;
}

void GL_APIENTRY printGlError(GLenum source, GLenum type, GLuint id, GLenum, GLsizei length, const GLchar* message,
                              const void*) {
  // Repeats the filter that reportGlErrors sets in the driver, so other messages are dropped here
  // even if they are delivered.
  if (source != GL_DEBUG_SOURCE_API_KHR || type != GL_DEBUG_TYPE_ERROR_KHR) return;
  // A negative length means the message is NUL-terminated; a null message becomes an empty text.
  const std::string_view text = !message ? std::string_view() :
                                length >= 0 ? std::string_view(message, size_t(length)) : std::string_view(message);
  const std::string line = glErrorLine(source, type, id, text);
  // The whole line goes out in one write and is flushed at once, so it is not left in the buffer
  // if the process dies soon after.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// Only the exact text "1" switches the checks on outside a test build; "true", "01" or an unset
// variable does not.
bool glChecksWanted(bool testBuild, const char* debugVariable) {
  return testBuild || (debugVariable && std::strcmp(debugVariable, "1") == 0);
}

bool glChecksEnabled() {
  // The environment is read at the first call and the answer kept, so changing the variable later
  // has no effect.
  static const bool enabled = glChecksWanted(kTestBuild, std::getenv("TZO_GL_DEBUG"));
  return enabled;
}

// The result has three cases: an empty suffix for the core entry points, "KHR" for the
// extension's, and null when there is no debug output. Callers must tell empty from null.
const char* debugOutputSuffix(const std::string& extensions, const std::string& version) {
  if (version.find("OpenGL ES 3.2") != std::string::npos) return "";
  if (hasExtension(extensions, "GL_KHR_debug")) return "KHR";
  return nullptr;
}

std::string glErrorLine(GLenum source, GLenum type, GLuint id, std::string_view message) {
  std::string text(message);
  // Keeps the report on one line: "bad\nenum\n" becomes "bad enum". The unsigned cast spares bytes
  // from 0x80 up, which would be negative where char is signed.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return "gl error: source " +
         enumName(source, {{GL_DEBUG_SOURCE_API_KHR, "api"},
                           {GL_DEBUG_SOURCE_WINDOW_SYSTEM_KHR, "window system"},
                           {GL_DEBUG_SOURCE_SHADER_COMPILER_KHR, "shader compiler"},
                           {GL_DEBUG_SOURCE_THIRD_PARTY_KHR, "third party"},
                           {GL_DEBUG_SOURCE_APPLICATION_KHR, "application"},
                           {GL_DEBUG_SOURCE_OTHER_KHR, "other"}}) +
         ", type " +
         enumName(type, {{GL_DEBUG_TYPE_ERROR_KHR, "error"},
                         {GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_KHR, "deprecated behaviour"},
                         {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_KHR, "undefined behaviour"},
                         {GL_DEBUG_TYPE_PORTABILITY_KHR, "portability"},
                         {GL_DEBUG_TYPE_PERFORMANCE_KHR, "performance"},
                         {GL_DEBUG_TYPE_OTHER_KHR, "other"}}) +
         ", id " + std::to_string(id) + ", " + text + "\n";
}

// Needs the context current, since it changes that context's state.
bool reportGlErrors(const std::string& extensions, const std::string& version) {
  const char* suffix = debugOutputSuffix(extensions, version);
  PFNGLDEBUGMESSAGECALLBACKKHRPROC callback = nullptr;
  PFNGLDEBUGMESSAGECONTROLKHRPROC control = nullptr;
  if (suffix) {
    callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKKHRPROC>(
        eglGetProcAddress((std::string("glDebugMessageCallback") + suffix).c_str()));
    control = reinterpret_cast<PFNGLDEBUGMESSAGECONTROLKHRPROC>(
        eglGetProcAddress((std::string("glDebugMessageControl") + suffix).c_str()));
  }
  // Without a suffix both pointers are still null, so missing support and a failed lookup end here
  // alike.
  if (!callback || !control) {
    tzo::logging::sayErr("gl", tzo::logging::Level::error,
                         "gl debug output unavailable: GL errors go unreported");
    return false;
  }
  // The errors of GL calls only: the driver's performance notes are no faults, and a shader that
  // does not compile already printed its log (linkProgram).
  control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  control(GL_DEBUG_SOURCE_API_KHR, GL_DEBUG_TYPE_ERROR_KHR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  callback(printGlError, nullptr);
  // Synchronous output runs the callback inside the GL call at fault, on its thread, so the line
  // appears in order with the program's own output.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_KHR);
  // Switched on last, once the filter and the callback are in place.
  glEnable(GL_DEBUG_OUTPUT_KHR);
  return true;
}

}  // namespace tzo

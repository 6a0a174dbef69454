// Gfx::init and its teardown: the steps both builds share around the backend's device and display.
#include "gfx.h"

#include "gl_debug.h"
#include "gl_leaks.h"
#include "gpu_backend.h"

namespace tzo {

namespace {

// A non-null result does not prove support: eglGetProcAddress may return a pointer for a function
// the driver lacks. Optional entry points therefore need an extension check as well.
template <class Fn>
Fn lookup(const char* name) {
  return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

// No config and no share context; the newest GLES 3 the driver grants, made current surfaceless.
bool createContext(Gfx& g) {
  // eglCreateContext makes a context for the API bound on this thread, so this comes first.
  eglBindAPI(EGL_OPENGL_ES_API);
  // Tries 3.2, then 3.1, then 3.0, and keeps the first that succeeds.
  for (EGLint minor : {2, 1, 0}) {
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, minor, EGL_NONE};
    g.context = eglCreateContext(g.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (g.context != EGL_NO_CONTEXT) break;
  }
  if (g.context == EGL_NO_CONTEXT) return false;
  return eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g.context) == EGL_TRUE;
}

// glGetString returns null on error, for instance without a current context; a std::string cannot
// be built from null.
std::string glString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

void readCapabilities(Gfx& g) {
  g.renderer = glString(GL_RENDERER);
  g.version = glString(GL_VERSION);
  const std::string extensions = glExtensionList();
  if (hasExtension(extensions, "GL_EXT_disjoint_timer_query"))
    g.getQueryObjectui64 = lookup<PFNGLGETQUERYOBJECTUI64VEXTPROC>("glGetQueryObjectui64vEXT");
  g.timerQueries = g.getQueryObjectui64 != nullptr;
  g.halfFloatTargets = halfFloatTargetsFor(extensions, g.version);
  if (glChecksEnabled()) reportGlErrors(extensions, g.version);
}

}  // namespace

std::string glExtensionList() {
  std::string extensions;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; i++) {
    const GLubyte* e = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (e) extensions.append(reinterpret_cast<const char*>(e)).push_back(' ');
  }
  return extensions;
}

bool hasExtension(const std::string& list, const char* name) {
  // Matched at an entry's start as well as its end, so a name never matches the tail of a longer one.
  const std::string entry = std::string(name) + ' ';
  // The search resumes one byte further on, so a hit inside a longer name does not hide a whole
  // entry later in the list.
  for (size_t at = list.find(entry); at != std::string::npos; at = list.find(entry, at + 1))
    if (at == 0 || list[at - 1] == ' ') return true;
  return false;
}

// Either extension is enough; OpenGL ES 3.2 has such targets in its core, so there the version
// alone decides.
bool halfFloatTargetsFor(const std::string& extensions, const std::string& version) {
  return hasExtension(extensions, "GL_EXT_color_buffer_half_float") ||
         hasExtension(extensions, "GL_EXT_color_buffer_float") ||
         version.find("OpenGL ES 3.2") != std::string::npos;
}

bool borderClampFor(const std::string& extensions, const std::string& version) {
  return hasExtension(extensions, "GL_EXT_texture_border_clamp") ||
         hasExtension(extensions, "GL_OES_texture_border_clamp") ||
         version.find("OpenGL ES 3.2") != std::string::npos;
}

// Each step needs the one before: the device gives the display, the display the context, and the
// context the capability strings. A failure returns at once and leaves the earlier parts in the
// record.
bool Gfx::init() {
  if (!gpuOpenDevice(*this)) return false;
  // Looked up before any display exists, because this function is what obtains one.
  auto getPlatformDisplay = lookup<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
  createImage = lookup<PFNEGLCREATEIMAGEKHRPROC>("eglCreateImageKHR");
  destroyImage = lookup<PFNEGLDESTROYIMAGEKHRPROC>("eglDestroyImageKHR");
  imageToRenderbuffer =
      lookup<PFNGLEGLIMAGETARGETRENDERBUFFERSTORAGEOESPROC>("glEGLImageTargetRenderbufferStorageOES");
  if (!getPlatformDisplay || !createImage || !destroyImage || !imageToRenderbuffer)
    return failStep("EGL extensions missing");
  display = gpuPlatformDisplay(*this, getPlatformDisplay);
  if (display == EGL_NO_DISPLAY) return failStep("no EGL display");
  if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
    // Nothing to terminate: keep teardown from touching a display that never came up.
    display = EGL_NO_DISPLAY;
    return failStep("no EGL display");
  }
  if (!createContext(*this)) return failStep("no surfaceless GLES 3 context");
  readCapabilities(*this);
  return true;
}

void Gfx::teardown() {
  if (display != EGL_NO_DISPLAY) {
    // Whatever the owner did not release dies with the context: say what, while it is still current.
    if (context != EGL_NO_CONTEXT && eglGetCurrentContext() == context && glChecksEnabled()) reportGlLeaks();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglTerminate(display);
  }
  gpuCloseDevice(*this);
  *this = Gfx{};
}

std::string gfxSummary(const Gfx& g) {
  return "GL " + g.version + " | " + g.renderer + " | timer queries " + (g.timerQueries ? "yes" : "no") +
         " | half-float targets " + (g.halfFloatTargets ? "yes" : "no") + "\n";
}

}  // namespace tzo

// The read-back of an application's OpenGL texture. The entry points come from the GL dispatch
// library that the application already uses (desktop GL, or GLES), which sends each call to the
// thread's current context, whether GLX or EGL made it current.
#include <dlfcn.h>

#include <cstdio>

#include "pixels.h"

namespace vrsim {
namespace {

using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;

constexpr GLenum kTexture2D = 0x0DE1, kTextureBinding2D = 0x8069;
constexpr GLenum kTextureWidth = 0x1000, kTextureHeight = 0x1001, kTextureInternalFormat = 0x1003;
constexpr GLenum kRgba = 0x1908, kRgba8 = 0x8058, kSrgb8Alpha8 = 0x8C43, kUnsignedByte = 0x1401;
constexpr GLenum kReadFramebuffer = 0x8CA8, kReadFramebufferBinding = 0x8CAA, kColorAttachment0 = 0x8CE0;
constexpr GLenum kFramebufferComplete = 0x8CD5, kVersion = 0x1F02;
constexpr GLenum kPixelPackBuffer = 0x88EB, kPixelPackBufferBinding = 0x88ED;
constexpr GLenum kPackAlignment = 0x0D05, kPackRowLength = 0x0D02, kPackSkipRows = 0x0D03, kPackSkipPixels = 0x0D04;

// The GL entry points found at run time. The pointers may be called only when ok is true, since a
// failed lookup leaves its own pointer and those after it null.
struct Gl {
  bool ok = false;
  const unsigned char* (*getString)(GLenum);
  void (*getIntegerv)(GLenum, GLint*);
  void (*bindTexture)(GLenum, GLuint);
  unsigned char (*isTexture)(GLuint);
  void (*getTexLevelParameteriv)(GLenum, GLint, GLenum, GLint*);
  void (*genFramebuffers)(GLsizei, GLuint*);
  void (*deleteFramebuffers)(GLsizei, const GLuint*);
  void (*bindFramebuffer)(GLenum, GLuint);
  void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);
  GLenum (*checkFramebufferStatus)(GLenum);
  void (*bindBuffer)(GLenum, GLuint);
  void (*pixelStorei)(GLenum, GLint);
  void (*readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
};

// Stores the symbol's address in f, whose type supplies the signature for the cast. Nothing checks
// that signature, so each field of Gl must match its GL function exactly.
template <class F>
bool resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

// Looks the table up once, on the first call, and keeps the result for the whole process. A
// failure is kept too: later calls return the same table with ok false and do not search again.
const Gl& gl() {
  static const Gl table = [] {
    Gl g{};
    void* lib = nullptr;
    for (const char* name : {"libOpenGL.so.0", "libGL.so.1", "libGLESv2.so.2"}) {
      // RTLD_NOLOAD succeeds only for a library already in the process, so the search finds the
      // one the application uses and loads no second one. The handle stays open because the table
      // points into it.
      lib = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
      if (lib) break;
    }
    if (!lib) lib = dlopen("libOpenGL.so.0", RTLD_LAZY);
    if (!lib) return g;
    g.ok = resolve(lib, "glGetString", g.getString) && resolve(lib, "glGetIntegerv", g.getIntegerv) &&
           resolve(lib, "glBindTexture", g.bindTexture) && resolve(lib, "glIsTexture", g.isTexture) &&
           resolve(lib, "glGetTexLevelParameteriv", g.getTexLevelParameteriv) &&
           resolve(lib, "glGenFramebuffers", g.genFramebuffers) &&
           resolve(lib, "glDeleteFramebuffers", g.deleteFramebuffers) &&
           resolve(lib, "glBindFramebuffer", g.bindFramebuffer) &&
           resolve(lib, "glFramebufferTexture2D", g.framebufferTexture2D) &&
           resolve(lib, "glCheckFramebufferStatus", g.checkFramebufferStatus) &&
           resolve(lib, "glBindBuffer", g.bindBuffer) &&
           resolve(lib, "glPixelStorei", g.pixelStorei) && resolve(lib, "glReadPixels", g.readPixels);
    return g;
  }();
  return table;
}

}  // namespace

// Reads level 0 of a 2D texture into rgba as four bytes per pixel, the first row being the one at
// GL's y = 0. On failure it returns false with the reason in why, and width and height stay as
// they were. It runs inside the application's context, so each binding and pack setting it changes
// is put back before it returns.
bool readGlTexture(uint32_t name, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height, std::string& why) {
  const Gl& g = gl();
  if (!g.ok) {
    why = "no OpenGL dispatch library (libOpenGL.so.0) with the read-back's entry points";
    return false;
  }
  // glGetString returns null when the thread has no current context. This has to come before the
  // other GL calls, which need a context to give meaningful answers.
  if (!g.getString(kVersion)) {
    why = "no OpenGL context is current in the calling thread";
    return false;
  }
  if (name == 0 || !g.isTexture(name)) {
    why = "texture " + std::to_string(name) + " is no texture of the current context";
    return false;
  }
  // The application's state, saved before anything is changed. The pack values start at GL's own
  // defaults: alignment 4, no row length and no skips.
  GLint boundTexture = 0, readFb = 0, packBuffer = 0, pack[4] = {4, 0, 0, 0};
  g.getIntegerv(kTextureBinding2D, &boundTexture);
  g.getIntegerv(kReadFramebufferBinding, &readFb);
  g.getIntegerv(kPixelPackBufferBinding, &packBuffer);
  g.getIntegerv(kPackAlignment, &pack[0]);
  g.getIntegerv(kPackRowLength, &pack[1]);
  g.getIntegerv(kPackSkipRows, &pack[2]);
  g.getIntegerv(kPackSkipPixels, &pack[3]);

  GLint w = 0, h = 0, format = 0;
  // The size and format can only be asked of the bound texture, so it is bound briefly and the
  // previous binding restored at once, ahead of the branches that may fail.
  g.bindTexture(kTexture2D, name);
  g.getTexLevelParameteriv(kTexture2D, 0, kTextureWidth, &w);
  g.getTexLevelParameteriv(kTexture2D, 0, kTextureHeight, &h);
  g.getTexLevelParameteriv(kTexture2D, 0, kTextureInternalFormat, &format);
  g.bindTexture(kTexture2D, static_cast<GLuint>(boundTexture));
  bool ok = false;
  // A texture without storage reports 0x0 and stops here. The upper bound also limits the buffer
  // allocated below to 16384 x 16384 x 4 bytes, which is 1 GiB.
  if (w < 1 || h < 1 || w > 16384 || h > 16384) {
    why = "texture " + std::to_string(name) + " has no level 0 of a usable size (" + std::to_string(w) + "x" +
          std::to_string(h) + ")";
  } else if (format != static_cast<GLint>(kRgba8) && format != static_cast<GLint>(kSrgb8Alpha8) &&
             format != static_cast<GLint>(kRgba)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(format));
    why = "texture " + std::to_string(name) + " has the internal format " + hex + ", not RGBA8 or SRGB8_ALPHA8";
  } else {
    GLuint fb = 0;
    g.genFramebuffers(1, &fb);
    g.bindFramebuffer(kReadFramebuffer, fb);
    g.framebufferTexture2D(kReadFramebuffer, kColorAttachment0, kTexture2D, name, 0);
    if (g.checkFramebufferStatus(kReadFramebuffer) == kFramebufferComplete) {
      // Four bytes per pixel with no row padding: 640x480 gives 1,228,800 bytes. The casts come
      // before the multiplication so that it is done in size_t and not in int.
      rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
      // With a pixel pack buffer bound, glReadPixels would take rgba.data() as an offset into that
      // buffer. The pack settings are reset as well, because a row length or skip left by the
      // application would move the rows away from the tight layout allocated above.
      g.bindBuffer(kPixelPackBuffer, 0);
      g.pixelStorei(kPackAlignment, 1);
      g.pixelStorei(kPackRowLength, 0);
      g.pixelStorei(kPackSkipRows, 0);
      g.pixelStorei(kPackSkipPixels, 0);
      g.readPixels(0, 0, w, h, kRgba, kUnsignedByte, rgba.data());
      g.bindBuffer(kPixelPackBuffer, static_cast<GLuint>(packBuffer));
      g.pixelStorei(kPackAlignment, pack[0]);
      g.pixelStorei(kPackRowLength, pack[1]);
      g.pixelStorei(kPackSkipRows, pack[2]);
      g.pixelStorei(kPackSkipPixels, pack[3]);
      width = static_cast<uint32_t>(w);
      height = static_cast<uint32_t>(h);
      ok = true;
    } else {
      why = "texture " + std::to_string(name) + " cannot be read through a framebuffer";
    }
    // Runs whether or not the framebuffer was complete. The old binding is restored before the
    // temporary framebuffer is deleted, and the texture itself is unaffected by that deletion.
    g.bindFramebuffer(kReadFramebuffer, static_cast<GLuint>(readFb));
    g.deleteFramebuffers(1, &fb);
  }
  return ok;
}

}  // namespace vrsim

/*
 * Copies a framebuffer's pixels into memory and turns GL failures into a reason the caller can
 * print. readsAsBytes is a separate check on the format, to be made by the caller beforehand;
 * readRgba does not call it.
 */
#include "dump/readback.h"

#include <GLES3/gl3.h>

#include <cstdio>

#include "room/room.h"

namespace tzo::vitrd {

bool readsAsBytes(unsigned internalFormat) {
  return internalFormat == GL_RGBA8 || internalFormat == GL_SRGB8_ALPHA8;
}

bool readRgba(unsigned framebuffer, int w, int h, std::vector<uint8_t>& out, std::string& error) {
  out.assign(size_t(w) * size_t(h) * 4, 0);
  // Errors left by earlier calls would otherwise be picked up by glGetError below and blamed on
  // this read.
  clearGlErrors();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  bool ok = status == GL_FRAMEBUFFER_COMPLETE;
  if (!ok) {
    char text[64];
    std::snprintf(text, sizeof text, "framebuffer incomplete (0x%x)", status);
    error = text;
  } else {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
      char text[64];
      std::snprintf(text, sizeof text, "read-back failed (GL error 0x%x)", e);
      error = text;
      ok = false;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return ok;
}

}  // namespace tzo::vitrd

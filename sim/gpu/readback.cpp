// The registry of live sim buffers and the read-back the client library calls at submission.
#include <map>

#include "sim_buffer.h"
#include "sim_readback.h"

namespace {

// Only the GL thread creates, releases and reads back targets, so no lock is needed.
std::map<int, SimBuffer*>& registry() {
  static std::map<int, SimBuffer*> buffers;
  return buffers;
}

}  // namespace

void registerBuffer(SimBuffer* b) { registry()[b->fd] = b; }

void unregisterBuffer(SimBuffer* b) {
  auto it = registry().find(b->fd);
  if (it != registry().end() && it->second == b) registry().erase(it);
}

SimBuffer* findBuffer(int fd) {
  auto it = registry().find(fd);
  return it == registry().end() ? nullptr : it->second;
}

extern "C" bool tzoSimReadBack(int dmabufFd) {
  SimBuffer* b = findBuffer(dmabufFd);
  if (!b) return false;
  GLint drawFb = 0, readFb = 0, packBuffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
  glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);

  // A framebuffer of our own (the target's may be bound by its owner), bound for drawing too: a read
  // while framebuffer 0 is the draw framebuffer makes llvmpipe adopt that empty framebuffer, and the
  // next time-elapsed query begun there loses its start and reports a raw timestamp.
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b->rb);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, b->width, b->height, GL_RGBA, GL_UNSIGNED_BYTE, b->pixels);

  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
  glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFb));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFb));
  glDeleteFramebuffers(1, &fb);
  return true;
}

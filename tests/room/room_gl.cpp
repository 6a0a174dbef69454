/*
 * Sets up GPU state for the room tests and moves texels between byte vectors and textures. The
 * programs and vertex array are obtained on the first call and then shared by each fresh room and
 * by the daemon record, so a GL context must be current by then. Read-backs attach one mip level
 * to a temporary framebuffer, and the decoded variants build on the raw bytes.
 */
#include "room_gl.h"

#include <gtest/gtest.h>

using namespace tzo;

RoomGpu& roomGpu() {
  static RoomGpu* gpu = nullptr;  // lives as long as the test program, like the context
  if (!gpu) {
    gpu = new RoomGpu;
    EXPECT_TRUE(buildPrograms(gpu->programs, ""));
    // The vertex array is not created here but taken from the current binding, so one has to be
    // bound before the first call.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, reinterpret_cast<GLint*>(&gpu->vao));
  }
  return *gpu;
}

Room& freshRoom(Room& room, bool halfFloat) {
  RoomGpu& gpu = roomGpu();
  // Release comes before the reset, because the assignment overwrites the handles.
  room.release();
  room = Room{};
  Gfx gfx = testGfx();
  // The flag can only turn half-float off: a GPU without such targets gets RGBA8 even when it is
  // true.
  gfx.halfFloatTargets = gfx.halfFloatTargets && halfFloat;
  EXPECT_TRUE(room.init(gfx, gpu.programs.progRoomUpdate, gpu.programs.progPush, gpu.programs.progPull,
                        gpu.programs.progRow, gpu.programs.progHfill, gpu.vao, Options{}.roomDepth));
  return room;
}

Vitrd& roomDaemon() {
  static Vitrd* daemon = nullptr;
  if (!daemon) {
    daemon = new Vitrd;
    daemon->programs = roomGpu().programs;
    daemon->vao = roomGpu().vao;
  }
  return *daemon;
}

Room& freshRoom(bool halfFloat) { return freshRoom(roomDaemon().room.map, halfFloat); }

// No length is checked: `bytes` must hold width * height * 4 values.
void uploadMap(Room& room, const std::vector<uint8_t>& bytes) {
  glBindTexture(GL_TEXTURE_2D, room.maps[room.current].texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, room.width, room.height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Only the current map was written, so the maps can no longer be taken as equal.
  room.mapsMatch = false;
}

namespace {

// A framebuffer on one level of t's texture, bound for reading; 0 is returned to the caller to free.
GLuint bindLevel(const Target& t, int level) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, level);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  return fb;
}

// For a 1024 x 512 texture, level 10 gives 1024 >> 10 = 1 and 512 >> 10 = 0, which is raised to 1.
int levelSize(int s, int level) { return std::max(1, s >> level); }

}  // namespace

std::vector<uint8_t> readTargetBytes(const Target& t, int level) {
  GLuint fb = bindLevel(t, level);
  std::vector<uint8_t> px = readBytes(levelSize(t.width, level), levelSize(t.height, level));
  // Leaves the default framebuffer bound, not whichever one was bound before the read.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return px;
}

Image readTargetImage(const Target& t) {
  Image im(t.width, t.height);
  GLuint fb = bindLevel(t, 0);
  if (t.internalFormat == GL_RGBA16F) {
    // Writes straight into the pixels, which relies on Rgba being four packed floats.
    glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_FLOAT, im.px.data());
  } else {
    std::vector<uint8_t> b = readBytes(t.width, t.height);
    for (size_t i = 0; i < im.px.size(); ++i)
      im.px[i] = {b[i * 4] / 255.0f, b[i * 4 + 1] / 255.0f, b[i * 4 + 2] / 255.0f, b[i * 4 + 3] / 255.0f};
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return im;
}

std::vector<uint8_t> currentMapBytes(Room& room) { return readTargetBytes(room.maps[room.current]); }

Image readDecoded(const Target& t, int level) {
  return decodeMap(readTargetBytes(t, level), levelSize(t.width, level), levelSize(t.height, level));
}

std::vector<uint8_t> uniformMap(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> m(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < m.size(); i += 4) {
    m[i] = r;
    m[i + 1] = g;
    m[i + 2] = b;
    m[i + 3] = a;
  }
  return m;
}

void setTexel(std::vector<uint8_t>& map, int w, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* p = &map[(static_cast<size_t>(y) * w + x) * 4];
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

/*
 * Keeps one GL texture holding the last usable picture read from a file and copies it into other
 * framebuffers. createVideo has to run first: pollVideo writes into the texture it makes, and
 * copyVideo reads through the framebuffer attached to that texture. The stamp in Video links one
 * poll to the next, so an unchanged file costs no upload. releaseVideo resets the whole record,
 * stamp included.
 */
#include "video.h"

#include <cstring>
#include <vector>

#include "texture_framebuffer.h"

namespace tzo::gizmod {

namespace {

// A frame with room to spare; a larger file is not a video frame.
constexpr size_t kVideoCap = 4 * kVideoBytes;

int32_t int32At(const std::string& b, size_t at) {
  // Going through uint8_t keeps a byte of 0x80 or more from sign-extending over the higher bits.
  // The bytes 40 01 00 00 give 0x40 + 0x100 = 320.
  uint32_t u = uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
  return int32_t(u);
}

}  // namespace

bool videoFrameUsable(const std::string& b) {
  // The header size is tested first because int32At does no bounds check and reads up to byte 15.
  return b.size() >= kVideoHeader && b.compare(0, 4, "PVID") == 0 && int32At(b, 8) == kVideoW &&
         int32At(b, 12) == kVideoH && b.size() >= kVideoBytes;
}

bool createVideo(Video& v) {
  bool ok = makeTextureFramebuffer(v.tex, v.fb, kVideoW, kVideoH, GL_RGBA8, 1, {GL_NEAREST, GL_NEAREST});
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  std::vector<uint8_t> black(size_t(kVideoW) * kVideoH * 4, 0);
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  glBindTexture(GL_TEXTURE_2D, v.tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kVideoW, kVideoH, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return ok;
}

void releaseVideo(Video& v) {
  if (v.fb) glDeleteFramebuffers(1, &v.fb);
  if (v.tex) glDeleteTextures(1, &v.tex);
  v = {};
}

bool pollVideo(Video& v, const std::string& path) {
  OutsideFile f;
  if (readOutsideFile(path, kVideoCap, f, &v.stamp) != OutsideRead::Read) return false;
  // A read frame is remembered whether or not it is usable: the same file is not read again.
  v.stamp = f.id;
  if (!videoFrameUsable(f.bytes)) return false;
  glBindTexture(GL_TEXTURE_2D, v.tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kVideoW, kVideoH, GL_RGBA, GL_UNSIGNED_BYTE,
                  f.bytes.data() + kVideoHeader);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

void copyVideo(const Video& v, GLuint fb, int x, int y) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, v.fb);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
  for (int copy = 0; copy < 2; copy++) {
    int x0 = x + copy * kVideoW;
    glBlitFramebuffer(0, 0, kVideoW, kVideoH, x0, y, x0 + kVideoW, y + kVideoH, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
}

}  // namespace tzo::gizmod

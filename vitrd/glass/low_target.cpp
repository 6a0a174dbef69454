#include "glass/low_target.h"

#include <algorithm>

#include "room/room.h"
#include "texture_framebuffer.h"

namespace tzo::vitrd {

namespace {

// The highest mip level the glass reads of a quarter-resolution texture.
constexpr int kMaxLowLevel = 6;

int mipCount(int w, int h) {
  int levels = 1;
  while (std::max(w, h) >> levels) levels++;
  return levels;
}

// Asked of the driver once: every context of the process runs on the same one.
bool driverClampsToBorder() {
  static const bool clamps = [] {
    const GLubyte* version = glGetString(GL_VERSION);
    return borderClampFor(glExtensionList(), version ? reinterpret_cast<const char*>(version) : "");
  }();
  return clamps;
}

// Transparent outside the texture (the default border colour), so the cover's edge blurs into the
// room. Without border clamping the edge texels repeat instead.
void wrapWithTransparentBorder() {
  const GLint mode = driverClampsToBorder() ? GL_CLAMP_TO_BORDER_EXT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

}  // namespace

int quarterSide(int backdropSide) { return std::max((backdropSide + 3) / 4, 1); }

unsigned lowFormat(const Gfx& gfx) { return gfx.halfFloatTargets ? GL_RGBA16F : GL_RGBA8; }

void ensureLowTarget(Target& t, int w, int h, unsigned format) {
  if (t.created() && t.width == w && t.height == h && t.internalFormat == format) return;
  t.release();
  const int levels = mipCount(w, h);
  // An incomplete framebuffer draws nothing; the frame goes on without this texture's content.
  (void)makeTextureFramebuffer(t.texture, t.framebuffer, w, h, format, levels, {GL_LINEAR_MIPMAP_LINEAR});
  GLint bound = 0;  // the active unit's texture, which stays bound
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::min(levels - 1, kMaxLowLevel));
  wrapWithTransparentBorder();
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  t.width = w;
  t.height = h;
  t.levels = levels;
  t.internalFormat = format;
}

}  // namespace tzo::vitrd

// A benchmark's render target, made as the daemons make theirs (makeTextureFramebuffer): storage of
// `format` with `levels` levels, sampled linearly (trilinearly when it has more than one level) and
// clamped, with a framebuffer on level 0, which is left bound.
#pragma once

#include <GLES3/gl3.h>

#include <cstdio>

#include "gpu/target.h"
#include "texture_framebuffer.h"

using namespace tzo;

namespace bench {

inline Target makeTarget(int w, int h, GLenum format, int levels = 1) {
  Target t;
  t.width = w, t.height = h, t.levels = levels, t.internalFormat = format;
  TextureSampling s;
  if (levels > 1) s.minFilter = GL_LINEAR_MIPMAP_LINEAR;
  if (!makeTextureFramebuffer(t.texture, t.framebuffer, w, h, format, levels, s))
    std::fprintf(stderr, "bench: the %d x %d target of format 0x%x cannot be drawn into\n", w, h, format);
  return t;
}

}  // namespace bench

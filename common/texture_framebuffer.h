// A texture with a framebuffer on its level 0: what one pass draws into and a later pass samples.
#pragma once

#include <GLES3/gl3.h>

namespace tzo {

struct TextureSampling {
  GLenum minFilter = GL_LINEAR;
  GLenum magFilter = GL_LINEAR;
  GLenum wrapS = GL_CLAMP_TO_EDGE;
  GLenum wrapT = GL_CLAMP_TO_EDGE;
};

// Makes `texture` a w x h immutable texture of `format` with `levels` mip levels, sampled as `s`
// says, and `framebuffer` with that texture's level 0 as its colour. The framebuffer is left bound
// (the caller usually draws into it next); the active unit's texture binding is as it was. False
// when the framebuffer is incomplete (a format the GPU cannot render to, or a size beyond its limit
// or not positive, which gets no storage and so no GL error); both names are made either way, for
// the caller to delete.
bool makeTextureFramebuffer(GLuint& texture, GLuint& framebuffer, int w, int h, GLenum format, int levels,
                            const TextureSampling& s = {});

}  // namespace tzo

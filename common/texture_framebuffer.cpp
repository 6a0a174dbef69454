/*
 * Creates a texture and a framebuffer that draws into it, overwriting both names without deleting
 * what they held, so a caller that resizes must delete the old pair first.
 */
#include "texture_framebuffer.h"

bool makeTextureFramebuffer(GLuint& texture, GLuint& framebuffer, int w, int h, GLenum format, int levels,
                            const TextureSampling& s) {
  // Setting up the texture requires binding it, so the previous binding is read first and put back
  // after the last parameter.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Immutable storage fixes size, format and level count for good. Drawing fills level 0 only;
  // further levels hold nothing defined until the caller generates them.
  glTexStorage2D(GL_TEXTURE_2D, levels, format, w, h);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(s.minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(s.magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(s.wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(s.wrapT));
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

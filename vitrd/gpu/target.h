// Target: an off-screen GPU render target (a texture with its framebuffer), used by the room map
// and for each surface's low and cover textures. Zero texture and framebuffer mean not created.
#pragma once

#include <cstdint>

namespace tzo::vitrd {

struct Target {
  unsigned texture = 0;
  unsigned framebuffer = 0;
  int width = 0;
  int height = 0;
  int levels = 1;
  unsigned internalFormat = 0x8058;  // GL_RGBA8

  bool created() const { return texture != 0 || framebuffer != 0; }
  // Deletes the framebuffer and the texture (the context must be current) and resets the record.
  void release();
};

}  // namespace tzo::vitrd

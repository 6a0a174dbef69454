// The sim's stand-in for a GBM buffer object: a sealed memfd mapped into the process, and the
// renderbuffer that holds the pixels until they are read back. Every live one is registered by its
// descriptor so the read-back can find it.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>

struct SimBuffer {
  int fd = -1;  // the target's descriptor (the target owns and closes it)
  int width = 0;
  int height = 0;
  uint32_t stride = 0;
  GLuint rb = 0;
  void* pixels = nullptr;  // shared mapping of the whole memfd
  size_t size = 0;
};

void registerBuffer(SimBuffer* b);
void unregisterBuffer(SimBuffer* b);
SimBuffer* findBuffer(int fd);

// The sim's GPU backend: Mesa's surfaceless EGL platform (llvmpipe on a machine without a GPU), and
// targets whose "DMA-buf" is a sealed memfd of the same layout (stride = width * 4, offset 0) next to
// an ordinary RGBA8 renderbuffer; tzoSimReadBack copies one into the other at submission.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "gpu_backend.h"
#include "sim_buffer.h"

namespace tzo {

namespace {

// Far beyond any overlay texture, and small enough that the byte size cannot overflow.
constexpr int kMaxSide = 16384;

SimBuffer* simBuffer(gbm_bo* bo) { return reinterpret_cast<SimBuffer*>(bo); }

// A memfd of `size` bytes that can neither shrink nor grow, mapped shared; -1 on failure.
int sealedMemfd(size_t size, void** pixels) {
  int fd = memfd_create("tzo-dmabuf", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(fd);
    return -1;
  }
  *pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (*pixels == MAP_FAILED) {
    *pixels = nullptr;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool gpuOpenDevice(Gfx&) { return true; }

EGLDisplay gpuPlatformDisplay(Gfx&, PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay) {
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

void gpuCloseDevice(Gfx& gfx) {
  gfx.gbm = nullptr;
  gfx.fd = -1;
}

bool gpuCreateBuffer(Gfx&, DmaTarget& t) {
  if (t.width <= 0 || t.height <= 0 || t.width > kMaxSide || t.height > kMaxSide)
    return failStep(t, "sim buffer size (1 to 16384 px a side)");
  auto* b = new (std::nothrow) SimBuffer;
  if (!b) return failStep(t, "sim buffer record");
  b->width = t.width;
  b->height = t.height;
  b->stride = static_cast<uint32_t>(t.width) * 4;
  b->size = static_cast<size_t>(b->stride) * static_cast<size_t>(t.height);
  b->fd = sealedMemfd(b->size, &b->pixels);
  if (b->fd < 0) {
    delete b;
    return failStep(t, "memfd_create");
  }
  t.bo = reinterpret_cast<gbm_bo*>(b);
  t.fd = b->fd;
  t.stride = b->stride;
  t.offset = 0;
  glGenRenderbuffers(1, &t.rb);
  glBindRenderbuffer(GL_RENDERBUFFER, t.rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, t.width, t.height);
  b->rb = t.rb;
  registerBuffer(b);
  return true;
}

void gpuDestroyBuffer(Gfx&, DmaTarget& t) {
  SimBuffer* b = simBuffer(t.bo);
  unregisterBuffer(b);
  if (b->pixels) munmap(b->pixels, b->size);
  delete b;
  t.bo = nullptr;
}

}  // namespace tzo

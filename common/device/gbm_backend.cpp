// The headset's GPU backend: a GBM device on the render node, EGL's GBM platform, and linear GBM
// buffer objects whose DMA-buf descriptors are imported into EGL and bound to renderbuffers.
#include <fcntl.h>
#include <gbm.h>
#include <unistd.h>

#include "gpu_backend.h"

namespace tzo {

namespace {

constexpr const char* kRenderNode = "/dev/dri/renderD128";
constexpr EGLenum kPlatformGbm = 0x31d7;  // EGL_PLATFORM_GBM_KHR

}  // namespace

// On failure the descriptor stays in `gfx`, where gpuCloseDevice finds it.
bool gpuOpenDevice(Gfx& gfx) {
  gfx.fd = open(kRenderNode, O_RDWR | O_CLOEXEC);
  if (gfx.fd < 0) return failStep("open /dev/dri/renderD128");
  gfx.gbm = gbm_create_device(gfx.fd);
  if (!gfx.gbm) return failStep("gbm_create_device");
  return true;
}

EGLDisplay gpuPlatformDisplay(Gfx& gfx, PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay) {
  return getPlatformDisplay(kPlatformGbm, gfx.gbm, nullptr);
}

// The GBM device works through the descriptor, so it is destroyed before the descriptor is closed.
// Resetting both fields makes a second call do nothing.
void gpuCloseDevice(Gfx& gfx) {
  if (gfx.gbm) gbm_device_destroy(gfx.gbm);
  gfx.gbm = nullptr;
  if (gfx.fd >= 0) close(gfx.fd);
  gfx.fd = -1;
}

// A failed step returns with the parts made so far still in `t`; DmaTarget::create releases them
// through abandon.
bool gpuCreateBuffer(Gfx& gfx, DmaTarget& t) {
  t.bo = gbm_bo_create(gfx.gbm, static_cast<uint32_t>(t.width), static_cast<uint32_t>(t.height),
                       GBM_FORMAT_ABGR8888, GBM_BO_USE_RENDERING | GBM_BO_USE_LINEAR);
  if (!t.bo) return failStep(t, "gbm_bo_create");
  // This descriptor belongs to the target and is closed by releaseTarget, apart from the buffer
  // object.
  t.fd = gbm_bo_get_fd(t.bo);
  // The stride is asked for, not computed: a row of 100 pixels needs 400 bytes, but the driver may
  // pad it.
  t.stride = gbm_bo_get_stride(t.bo);
  t.offset = gbm_bo_get_offset(t.bo, 0);
  if (t.fd < 0) return failStep(t, "gbm_bo_get_fd");
  // The image must describe the memory exactly as allocated: same format, offset and stride, and a
  // modifier of 0 in both halves for the linear layout.
  const EGLint attribs[] = {EGL_WIDTH,
                            t.width,
                            EGL_HEIGHT,
                            t.height,
                            EGL_LINUX_DRM_FOURCC_EXT,
                            static_cast<EGLint>(GBM_FORMAT_ABGR8888),
                            EGL_DMA_BUF_PLANE0_FD_EXT,
                            t.fd,
                            EGL_DMA_BUF_PLANE0_OFFSET_EXT,
                            static_cast<EGLint>(t.offset),
                            EGL_DMA_BUF_PLANE0_PITCH_EXT,
                            static_cast<EGLint>(t.stride),
                            EGL_DMA_BUF_PLANE0_MODIFIER_LO_EXT,
                            0,
                            EGL_DMA_BUF_PLANE0_MODIFIER_HI_EXT,
                            0,
                            EGL_NONE};
  // A DMA-buf import takes no context and no client buffer; the memory is named by the descriptor
  // in the attributes.
  t.image = gfx.createImage(gfx.display, EGL_NO_CONTEXT, EGL_LINUX_DMA_BUF_EXT, nullptr, attribs);
  if (t.image == EGL_NO_IMAGE_KHR) return failStep(t, "eglCreateImage(dmabuf)");
  glGenRenderbuffers(1, &t.rb);
  glBindRenderbuffer(GL_RENDERBUFFER, t.rb);
  // Gives the image's memory to whichever renderbuffer is bound, hence the bind just before.
  gfx.imageToRenderbuffer(GL_RENDERBUFFER, static_cast<GLeglImageOES>(t.image));
  return true;
}

void gpuDestroyBuffer(Gfx&, DmaTarget& t) {
  gbm_bo_destroy(t.bo);
  t.bo = nullptr;
}

}  // namespace tzo

// DmaTarget creation and release, the ring of three and retirement; the memory itself comes from the
// backend (gpu_backend.h).
#include "dma_target.h"

#include <unistd.h>

#include "gpu_backend.h"

namespace tzo {

namespace {

// A creation that failed part way: what it made goes again, and only the step is kept.
bool abandon(Gfx& gfx, DmaTarget& t) {
  // releaseTarget resets the whole record, this field included, so the step is saved around it.
  const char* step = t.failedStep;
  releaseTarget(gfx, t, {});
  t.failedStep = step;
  return false;
}

}  // namespace

// Call it on an empty target only: the fields are overwritten without releasing what they held.
bool DmaTarget::create(Gfx& gfx, int w, int h) {
  width = w;
  height = h;
  failedStep = nullptr;
  if (!gpuCreateBuffer(gfx, *this)) return abandon(gfx, *this);
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Unbound before the status is judged, so success and failure both leave framebuffer 0 bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    failStep(*this, "dmabuf framebuffer incomplete");
    return abandon(gfx, *this);
  }
  return true;
}

void releaseTarget(Gfx& gfx, DmaTarget& t, const UnrefResourceFn& unref) {
  if (t.handle != 0 && unref) unref(t.handle);
  if (t.fb) glDeleteFramebuffers(1, &t.fb);
  if (t.rb) glDeleteRenderbuffers(1, &t.rb);
  if (t.image != EGL_NO_IMAGE_KHR && gfx.destroyImage) gfx.destroyImage(gfx.display, t.image);
  if (t.fd >= 0) close(t.fd);
  if (t.bo) gpuDestroyBuffer(gfx, t);
  t = DmaTarget{};
}

// `failedStep` is not compared, so a target whose creation failed still counts as empty.
bool isEmpty(const DmaTarget& t) {
  return !t.bo && t.fd == -1 && t.stride == 0 && t.offset == 0 && t.image == EGL_NO_IMAGE_KHR && t.rb == 0 &&
         t.fb == 0 && t.width == 0 && t.height == 0 && t.handle == 0;
}

// Ownership moves with the copy: the slot is reset without releasing anything, and the entry in
// `retired` becomes the sole owner. Retired at 2,000,000,000 ns, a target expires at
// 2,500,000,000.
void retireRing(std::array<DmaTarget, 3>& targets, std::array<bool, 3>& cleared,
                std::vector<Retired>& retired, uint64_t nowNs) {
  for (DmaTarget& t : targets) {
    if (t.bo) retired.push_back(Retired{t, nowNs + kRetireGraceNs});
    t = DmaTarget{};
  }
  cleared.fill(false);
}

// Compacts in place and keeps the order. With entries A, B, C where only B is still due later, B
// moves to slot 0, `kept` ends at 1 and the resize drops the rest.
void releaseExpired(Gfx& gfx, std::vector<Retired>& retired, uint64_t nowNs, const UnrefResourceFn& unref) {
  size_t kept = 0;
  for (size_t i = 0; i < retired.size(); i++) {
    if (retired[i].expiresNs <= nowNs)
      releaseTarget(gfx, retired[i].target, unref);
    else
      retired[kept++] = retired[i];
  }
  retired.resize(kept);
}

void releaseAllRetired(Gfx& gfx, std::vector<Retired>& retired, const UnrefResourceFn& unref) {
  for (Retired& r : retired) releaseTarget(gfx, r.target, unref);
  retired.clear();
}

void beginRingTarget(const DmaTarget& t, bool& cleared) {
  glBindFramebuffer(GL_FRAMEBUFFER, t.fb);
  glViewport(0, 0, t.width, t.height);
  glClearColor(0, 0, 0, 0);
  if (!cleared) {
    // glClear obeys the scissor, which would leave part of the new memory undefined. The test
    // stays disabled afterwards.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    cleared = true;
  }
}

// With `writeIdx` at 2, target 2 is submitted and writing wraps round to 0.
void advanceRing(int& writeIdx, int& submitIdx) {
  submitIdx = writeIdx;
  writeIdx = (writeIdx + 1) % 3;
}

}  // namespace tzo

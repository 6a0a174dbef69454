// The render targets of the current layout: three imported DMA-buf targets in a ring, so that the
// compositor can keep reading the last frames while the next is drawn, and one multisampled
// framebuffer every frame is rendered into and resolved from.
#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "dma_import.h"
#include "gizmod.h"
#include "log.h"

namespace tzo::gizmod {

bool Gizmod::allocTargets() {
  freeTargets();
  importRefused = false;
  const int w = layout.texW, h = layout.texH;
  for (DmaTarget& t : ring) {
    if (!t.create(gfx, w, h)) return false;
    if (!importTarget(vrIpc, t)) {
      logging::say("overlay", logging::Level::error, "ImportDmabuf failed");
      importRefused = true;
      return false;
    }
  }
  GLint maxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  msaa.samples = std::clamp(int(maxSamples), 1, std::max(msaaLimit, 1));
  glGenRenderbuffers(1, &msaa.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, msaa.colour);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa.samples, GL_RGBA8, w, h);
  glGenRenderbuffers(1, &msaa.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, msaa.depth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa.samples, GL_DEPTH_COMPONENT24, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &msaa.fb);
  glBindFramebuffer(GL_FRAMEBUFFER, msaa.fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa.colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa.depth);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    logging::say("overlay", logging::Level::error, "MSAA framebuffer incomplete");
    return false;
  }
  logging::say("overlay", logging::Level::info, "MSAA x%d", msaa.samples);
  mouseScaleSet = false;
  return true;
}

void Gizmod::freeTargets() {
  UnrefResourceFn unref = unrefWith(vrIpc);
  for (DmaTarget& t : ring) releaseTarget(gfx, t, unref);
  if (msaa.fb) glDeleteFramebuffers(1, &msaa.fb);
  if (msaa.colour) glDeleteRenderbuffers(1, &msaa.colour);
  if (msaa.depth) glDeleteRenderbuffers(1, &msaa.depth);
  msaa = {};
  // A software rasteriser keeps these buffers in the heap: hand the freed pages back, so that a
  // re-layout does not leave the largest layout seen so far resident.
  malloc_trim(0);
}

}  // namespace tzo::gizmod

// A surface's ring of three DMA-buf targets: created lazily on the first frame that needs them,
// imported into SteamVR, released in one order everywhere (the import first, the memory last).
#include <cstdio>

#include "process/vitrd.h"

namespace {

constexpr uint32_t kFourccAB24 = 0x34324241;  // 'A','B','2','4': bytes R, G, B, A in memory

}  // namespace

bool Vitrd::ensureBuffers(Surface& s) {
  for (DmaTarget& t : s.targets) {
    if (t.bo) continue;
    if (!t.create(gfx, s.eyes * s.texWidth, s.texHeight)) {
      releaseTarget(t);
      return false;
    }
    vr::DmabufAttributes_t attr = {};
    attr.pNext = nullptr;
    attr.unWidth = uint32_t(t.width);
    attr.unHeight = uint32_t(t.height);
    attr.unDepth = 1;
    attr.unMipLevels = 1;
    attr.unArrayLayers = 1;
    attr.unSampleCount = 1;
    attr.unFormat = kFourccAB24;
    attr.ulModifier = 0;
    attr.unPlaneCount = 1;
    attr.plane[0].unOffset = t.offset;
    attr.plane[0].unStride = t.stride;
    attr.plane[0].nFd = t.fd;
    vr::SharedTextureHandle_t handle = 0;
    if (!vrIpc->ImportDmabuf(vr::VRApplication_Overlay, &attr, &handle) || handle == 0) {
      std::printf("ImportDmabuf failed for %s (%dx%d)\n", s.key.c_str(), s.texWidth, s.texHeight);
      releaseTarget(t);
      return false;
    }
    t.handle = handle;
  }
  return true;
}

UnrefResourceFn Vitrd::unref() {
  vr::IVRIPCResourceManagerClient* ipc = vrIpc;
  if (!ipc) return {};
  return [ipc](uint64_t handle) { ipc->UnrefResource(handle); };
}

void Vitrd::releaseTarget(DmaTarget& t) { ::releaseTarget(gfx, t, unref()); }

void Vitrd::releaseRing(Surface& s) {
  for (int i = 0; i < 3; i++) {
    releaseTarget(s.targets[i]);
    s.cleared[i] = false;
  }
  s.writeIdx = 0;
  s.submitIdx = -1;
  s.hasFrame = false;
}

void Vitrd::releaseSurface(Surface& s) {
  if (s.overlay != 0 && vrOverlay) vrOverlay->DestroyOverlay(s.overlay);
  s.overlay = 0;
  s.lowTarget.release();
  s.coverTarget.release();
  releaseRing(s);
}

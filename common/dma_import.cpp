/*
 * Describes a target's memory to SteamVR and pairs the import with a matching release function.
 */
#include "dma_import.h"

namespace tzo {

bool importTarget(vr::IVRIPCResourceManagerClient* ipc, DmaTarget& t) {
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
  // A handle of 0 counts as failure, because releaseTarget reads 0 as not imported.
  if (!ipc->ImportDmabuf(vr::VRApplication_Overlay, &attr, &handle) || handle == 0) return false;
  t.handle = handle;
  return true;
}

UnrefResourceFn unrefWith(vr::IVRIPCResourceManagerClient* ipc) {
  if (!ipc) return {};
  // Only the pointer is captured, so `ipc` must outlive the returned function.
  return [ipc](uint64_t handle) { ipc->UnrefResource(handle); };
}

}  // namespace tzo

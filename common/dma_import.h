// Handing a DMA-buf target to SteamVR: the import through the IPC resource manager (a linear "AB24"
// buffer of one plane) and the release of SteamVR's reference.
#pragma once

#include <openvr.h>

#include "dma_target.h"

namespace tzo {

// DRM fourcc "AB24": bytes R, G, B, A in memory.
constexpr uint32_t kFourccAB24 = 0x34324241;

// Imports `t` (created) and stores SteamVR's handle in `t.handle`. False when the import is refused
// or yields no handle; prints nothing.
bool importTarget(vr::IVRIPCResourceManagerClient* ipc, DmaTarget& t);

// The release of an import through `ipc`; empty (the handle is forgotten) without one.
UnrefResourceFn unrefWith(vr::IVRIPCResourceManagerClient* ipc);

}  // namespace tzo

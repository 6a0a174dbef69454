// IVRIPCResourceManagerClient: DMA-buf import (the descriptor travels with SCM_RIGHTS) and release.
#include <map>
#include <mutex>

#include "client.h"
#include "interface_bases.h"
#include "readback.h"
#include "sim_readback.h"

namespace vrsim {
namespace {

static_assert(kMaxWirePlanes == vr::MaxDmabufPlaneCount);

struct Imports {
  std::mutex mutex;
  std::map<uint64_t, int> fdOf;  // the caller's descriptor number at import time
};

Imports& imports() {
  static Imports i;
  return i;
}

struct Resources : IVRIPCResourceManagerClientBase {
  bool UnrefResource(vr::SharedTextureHandle_t handle) override {
    forgetImport(handle);
    UnrefReply a;
    return ask(UnrefRequest{handle}, a) && a.ok;
  }

  bool ImportDmabuf(vr::EVRApplicationType type, vr::DmabufAttributes_t* a, vr::SharedTextureHandle_t* out) override {
    if (!a || !out) return false;
    *out = 0;
    // As the SDK: the extension pointer must be null, and only what the record describes is sent.
    if (a->pNext != nullptr) return false;
    if (a->unPlaneCount < 1 || a->unPlaneCount > vr::MaxDmabufPlaneCount) return false;
    int fd = a->plane[0].nFd;
    if (fd < 0) return false;
    ImportRequest q{static_cast<uint32_t>(type), a->unWidth, a->unHeight, a->unDepth, a->unMipLevels,
                    a->unArrayLayers, a->unSampleCount, a->unFormat, a->ulModifier, {}};
    for (uint32_t i = 0; i < a->unPlaneCount; i++) q.planes.push_back({a->plane[i].unOffset, a->plane[i].unStride});
    ImportReply got;
    if (!ask(q, got, fd) || !got.ok) return false;
    *out = got.handle;
    if (got.handle != 0) rememberImport(got.handle, fd);
    return true;
  }
};

}  // namespace

void rememberImport(uint64_t handle, int fd) {
  std::lock_guard<std::mutex> lock(imports().mutex);
  imports().fdOf[handle] = fd;
}

void forgetImport(uint64_t handle) {
  std::lock_guard<std::mutex> lock(imports().mutex);
  imports().fdOf.erase(handle);
}

void forgetImports() {
  std::lock_guard<std::mutex> lock(imports().mutex);
  imports().fdOf.clear();
}

void readBackImport(uint64_t handle) {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(imports().mutex);
    auto it = imports().fdOf.find(handle);
    if (it != imports().fdOf.end()) fd = it->second;
  }
  // False means the buffer is not one of the GPU backend's live targets: its bytes are whatever
  // its owner wrote into it, and vrsim reads those.
  if (fd >= 0) tzoSimReadBack(fd);
}

vr::IVRIPCResourceManagerClient* resourceInterface() {
  static Resources r;
  return &r;
}

}  // namespace vrsim

// IVRIPCResourceManagerClient: DMA-buf import (the descriptor travels with SCM_RIGHTS) and release.
#include <map>
#include <mutex>

#include "client.h"
#include "interface_bases.h"
#include "readback.h"
#include "sim_readback.h"

namespace vrsim {
namespace {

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
    Writer w;
    w.u64(handle);
    std::string reply;
    if (!call(OpUnref, w, reply)) return false;
    Reader r(reply.data(), reply.size());
    bool ok = r.u8() != 0;
    return r.done() && ok;
  }

  bool ImportDmabuf(vr::EVRApplicationType type, vr::DmabufAttributes_t* a, vr::SharedTextureHandle_t* out) override {
    if (!a || !out) return false;
    *out = 0;
    // As the SDK: the extension pointer must be null, and only what the record describes is sent.
    if (a->pNext != nullptr) return false;
    if (a->unPlaneCount < 1 || a->unPlaneCount > vr::MaxDmabufPlaneCount) return false;
    int fd = a->plane[0].nFd;
    if (fd < 0) return false;
    Writer w;
    w.u32(static_cast<uint32_t>(type));
    w.u32(a->unWidth);
    w.u32(a->unHeight);
    w.u32(a->unDepth);
    w.u32(a->unMipLevels);
    w.u32(a->unArrayLayers);
    w.u32(a->unSampleCount);
    w.u32(a->unFormat);
    w.u64(a->ulModifier);
    w.u32(a->unPlaneCount);
    for (uint32_t i = 0; i < a->unPlaneCount; i++) {
      w.u32(a->plane[i].unOffset);
      w.u32(a->plane[i].unStride);
    }
    std::string reply;
    if (!call(OpImport, w, reply, fd)) return false;
    Reader r(reply.data(), reply.size());
    bool ok = r.u8() != 0;
    uint64_t handle = r.u64();
    if (!r.done() || !ok) return false;
    *out = handle;
    if (handle != 0) rememberImport(handle, fd);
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

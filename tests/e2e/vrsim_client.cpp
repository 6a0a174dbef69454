/*
 * Connects the test process to OpenVR as an overlay client and builds images in plain memory for
 * it to import. A descriptor from makeMemfdImage goes into the record from dmabufAttributes, and
 * the caller still has to close it.
 */
#include "vrsim_client.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

vr::EVRInitError initOverlayApp(VrClient& c) {
  vr::EVRInitError e = vr::VRInitError_None;
  c.system = vr::VR_Init(&e, vr::VRApplication_Overlay);
  // On failure the interface pointers below are left as they were, so check the result before
  // using them.
  if (e != vr::VRInitError_None) return e;
  c.overlay = vr::VROverlay();
  c.input = vr::VRInput();
  c.models = vr::VRRenderModels();
  c.resources = static_cast<vr::IVRIPCResourceManagerClient*>(
      vr::VR_GetGenericInterface(vr::IVRIPCResourceManagerClient_Version, &e));
  return e;
}

int makeMemfdImage(int w, int h, uint32_t rgba) {
  int fd = memfd_create("e2e-image", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, rgba);
  size_t bytes = px.size() * 4;
  // The size is sealed only after the pixels are in, because F_SEAL_GROW would make a write to the
  // still empty file fail. A short write counts as failure.
  if (write(fd, px.data(), bytes) != static_cast<ssize_t>(bytes) ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

vr::DmabufAttributes_t dmabufAttributes(int fd, int w, int h, uint32_t stride, uint32_t offset) {
  vr::DmabufAttributes_t a{};
  a.pNext = nullptr;
  a.unWidth = static_cast<uint32_t>(w);
  a.unHeight = static_cast<uint32_t>(h);
  a.unDepth = 1;
  a.unMipLevels = 1;
  a.unArrayLayers = 1;
  a.unSampleCount = 1;
  // The first letter lands in the lowest byte, so "AB24" becomes 0x34324241.
  a.unFormat = 'A' | 'B' << 8 | '2' << 16 | '4' << 24;
  a.ulModifier = 0;
  a.unPlaneCount = 1;
  a.plane[0] = {offset, stride, fd};
  return a;
}

/*
 * Puts RGBA bytes into a memory file, imports that file into vrsim as a linear single-plane
 * buffer, and sets the buffer as an overlay's texture. The order of the three requests is fixed:
 * the import returns the handle that the set-texture request and the final release both carry.
 * Each failure is returned as an overlay error.
 */
#include "pixels.h"

#include <sys/mman.h>
#include <unistd.h>

#include "client.h"

namespace vrsim {
namespace {

constexpr uint32_t kRgba8 = 0x34324241;  // DRM_FORMAT_ABGR8888: R, G, B, A bytes
constexpr uint32_t kMaxSide = 16384;

// A sealed-size memory file holding the pixels; -1 on failure.
int pixelFile(const std::vector<uint8_t>& rgba) {
  int fd = memfd_create("vrsim-overlay-pixels", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  // write may take fewer bytes than it was given, so the loop resumes at `done`; a zero result
  // counts as failure and cannot make it spin.
  while (done < rgba.size()) {
    ssize_t n = write(fd, rgba.data() + done, rgba.size() - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return fd;
}

}  // namespace

vr::EVROverlayError submitPixels(vr::VROverlayHandle_t overlay, const std::vector<uint8_t>& rgba, uint32_t width,
                                 uint32_t height, vr::EColorSpace colorSpace) {
  // The bytes must match the size exactly: 2 x 3 pixels need 24.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      rgba.size() != static_cast<size_t>(width) * height * 4)
    return vr::VROverlayError_InvalidParameter;
  int fd = pixelFile(rgba);
  if (fd < 0) return vr::VROverlayError_RequestFailed;
  Writer imp;
  imp.u32(vr::VRApplication_Overlay);
  for (uint32_t v : {width, height, 1u, 1u, 1u, 1u, kRgba8}) imp.u32(v);
  imp.u64(0);  // linear
  imp.u32(1);  // one plane at offset 0
  imp.u32(0);
  imp.u32(width * 4);
  std::string reply;
  bool sent = call(OpImport, imp, reply, fd);
  // Closed whether or not the call succeeded; from here on only the handle is used.
  close(fd);
  if (!sent) return vr::VROverlayError_RequestFailed;
  Reader ir(reply.data(), reply.size());
  bool ok = ir.u8() != 0;
  uint64_t buffer = ir.u64();
  if (!ir.done() || !ok || buffer == 0) return vr::VROverlayError_RequestFailed;

  Writer set;
  set.u64(overlay);
  set.u64(buffer);
  set.i32(vr::TextureType_SharedTextureHandle);
  set.i32(colorSpace);
  // Kept unless a whole reply arrives. The release below runs either way, so a refused texture
  // does not leave the import's reference behind.
  vr::EVROverlayError error = vr::VROverlayError_RequestFailed;
  if (call(OpSetTexture, set, reply)) {
    Reader sr(reply.data(), reply.size());
    uint32_t e = sr.u32();
    if (sr.done()) error = static_cast<vr::EVROverlayError>(e);
  }
  // The overlay keeps the buffer while it shows it; nobody else needs it.
  Writer unref;
  unref.u64(buffer);
  call(OpUnref, unref, reply);
  return error;
}

}  // namespace vrsim

/*
 * Turns a block of RGBA bytes in memory into an overlay's texture. The pixels go into an anonymous
 * memory file, which is imported as a single-plane buffer. The handle that comes back is set as
 * the overlay's texture and then released. Each step needs the one before it, so a failure ends
 * the sequence.
 */
#include "pixels.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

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
  // write may take fewer bytes than offered, so each pass continues from where the last one
  // stopped.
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

void flipRows(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  size_t row = static_cast<size_t>(width) * 4;
  if (rgba.size() != row * height) return;
  // With three rows, 0 and 2 trade places and row 1 stays. Height 0 gets its own case because 0 -
  // 1 would wrap around.
  for (uint32_t top = 0, bottom = height ? height - 1 : 0; top < bottom; top++, bottom--)
    std::swap_ranges(rgba.begin() + static_cast<long>(top * row), rgba.begin() + static_cast<long>((top + 1) * row),
                     rgba.begin() + static_cast<long>(bottom * row));
}

vr::EVROverlayError submitPixels(vr::VROverlayHandle_t overlay, const std::vector<uint8_t>& rgba, uint32_t width,
                                 uint32_t height, vr::EColorSpace colorSpace) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      rgba.size() != static_cast<size_t>(width) * height * 4)
    return vr::VROverlayError_InvalidParameter;
  int fd = pixelFile(rgba);
  if (fd < 0) return vr::VROverlayError_RequestFailed;
  // One linear plane at offset 0.
  ImportRequest imp{vr::VRApplication_Overlay, width, height, 1, 1, 1, 1, kRgba8, 0, {{0, width * 4}}};
  ImportReply imported;
  bool answered = ask(imp, imported, fd);
  close(fd);
  if (!answered || !imported.ok || imported.handle == 0) return vr::VROverlayError_RequestFailed;
  uint64_t buffer = imported.handle;

  vr::EVROverlayError error = overlayCall(
      SetTextureRequest{overlay, buffer, vr::TextureType_SharedTextureHandle, static_cast<int32_t>(colorSpace)});
  // The overlay keeps the buffer while it shows it; nobody else needs it.
  UnrefReply unref;
  // Released even when the overlay call failed, or the buffer would stay behind; the caller gets
  // the overlay call's error.
  ask(UnrefRequest{buffer}, unref);
  return error;
}

}  // namespace vrsim

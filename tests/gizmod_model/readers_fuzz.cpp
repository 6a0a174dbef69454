// The asset readers on arbitrary bytes: the OBJ subset (every accepted vertex comes from a
// triangle whose indices were in range) and the RGBA header (an accepted image lies inside the
// buffer, which the sanitizer checks by reading all of it), under the device's usual texture limit
// and under no limit at all; and the texture file reader on the same bytes as a file, which reads
// no more than the header names and the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/mesh.h"
#include "model/rgba.h"

using namespace tzo::gizmod;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<float> v;
  std::string error;
  if (parseObj(std::string(reinterpret_cast<const char*>(data), size), v, error) &&
      (v.empty() || v.size() % (3 * kFloatsPerVertex) != 0))
    __builtin_trap();

  // An exact-size copy: a read past the end is a heap overflow, not a read of the caller's bytes.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(exact.get(), data, size);
  for (uint32_t maxSide : {16384u, 0xffffffffu}) {
    RgbaView img;
    if (!parseRgba(exact.get(), size, maxSide, img, error)) continue;
    if (img.width == 0 || img.height == 0 || img.width > maxSide || img.height > maxSide) __builtin_trap();
    unsigned sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(img.width) * img.height * 4; i++) sum += img.pixels[i];
    if (sum == 0xdeadbeef) __builtin_trap();  // keeps the reads
  }

  // The bytes as a file (a memfd is a regular file), read as the daemon reads a texture.
  static int fd = memfd_create("rgba", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  std::string bytes;
  RgbaView img;
  const bool read = readRgbaFile("/proc/self/fd/" + std::to_string(fd), 16384, bytes, img, error);
  if (bytes.size() > size) __builtin_trap();
  if (read && (img.pixels != reinterpret_cast<const uint8_t*>(bytes.data()) + kRgbaHeaderBytes ||
               bytes.size() != kRgbaHeaderBytes + size_t(img.width) * img.height * 4))
    __builtin_trap();
  return 0;
}

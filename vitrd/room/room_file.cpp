/*
 * Converts between a room map and its bytes on disk. Writing builds the header and passes it with
 * the caller's texels to writeAtomic; reading loads a bounded number of bytes and leaves every
 * check on their content to parseRoomFile. The header offsets are spelled out in both
 * encodeRoomHeader and parseRoomFile, so the two must change together.
 */
#include "room/room_file.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "outside_file.h"

namespace tzo::vitrd {

namespace {

// Shifting makes the result independent of the host's byte order: 1920 (0x780) is stored as 80 07
// 00 00. `b` must already reach at + 4 bytes, since the index is not checked.
void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Widened before multiplying: 32768 x 16384 x 4 is 2^31, one more than an int holds. A negative
// side would turn into a huge size, so the readers reject those first.
size_t pixelBytes(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

}  // namespace

std::vector<uint8_t> encodeRoomHeader(int width, int height, bool centreSet, v3 centre) {
  std::vector<uint8_t> b(kRoomHeaderBytes);
  std::memcpy(b.data(), kRoomMagic, sizeof kRoomMagic);
  putU32(b, 8, static_cast<uint32_t>(width));
  putU32(b, 12, static_cast<uint32_t>(height));
  putU32(b, 16, centreSet ? 1u : 0u);
  putU32(b, 20, floatBits(centre.x));
  putU32(b, 24, floatBits(centre.y));
  putU32(b, 28, floatBits(centre.z));
  return b;
}

bool parseRoomFile(const uint8_t* data, size_t size, int width, int height, RoomFile& out) {
  if (width <= 0 || height <= 0 || size < kRoomHeaderBytes) return false;
  if (std::memcmp(data, kRoomMagic, sizeof kRoomMagic) != 0) return false;
  if (getU32(data + 8) != static_cast<uint32_t>(width) || getU32(data + 12) != static_cast<uint32_t>(height))
    return false;
  v3 centre{bitsFloat(getU32(data + 20)), bitsFloat(getU32(data + 24)), bitsFloat(getU32(data + 28))};
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) return false;
  size_t n = pixelBytes(width, height);
  // Subtracting cannot wrap, as `size` was found to cover the header above. This is the last
  // check; `out` is written only below it.
  if (size - kRoomHeaderBytes < n) return false;
  out.width = width;
  out.height = height;
  out.centreSet = getU32(data + 16) != 0;
  out.centre = centre;
  out.pixels.assign(data + kRoomHeaderBytes, data + kRoomHeaderBytes + n);
  return true;
}

bool readRoomFile(const std::string& path, int width, int height, RoomFile& out) {
  if (width <= 0 || height <= 0) return false;
  // Any regular file (bytes after the pixels are not looked at), opened without blocking so that a
  // FIFO or a device at the path cannot hold up the start.
  OutsideFile checked;
  int fd = openOutsideFile(path, SIZE_MAX, checked);
  if (fd < 0) return false;
  // On success the stream owns the descriptor and fclose closes both; on failure it is still ours
  // to close.
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return false;
  }
  // Never more than one map's worth, whatever the file holds.
  std::vector<uint8_t> bytes(kRoomHeaderBytes + pixelBytes(width, height));
  size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Passes the count actually read, not the buffer size: after a short read the zero-filled tail
  // would otherwise count as texels.
  return parseRoomFile(bytes.data(), got, width, height, out);
}

// `pixels` must hold width x height x 4 bytes. The views do not own their bytes, so `header` has
// to outlive the call.
bool writeRoomFile(const std::string& path, int width, int height, bool centreSet, v3 centre,
                   const uint8_t* pixels, std::string* error) {
  std::vector<uint8_t> header = encodeRoomHeader(width, height, centreSet, centre);
  return writeAtomic(path, {std::string_view(reinterpret_cast<const char*>(header.data()), header.size()),
                            std::string_view(reinterpret_cast<const char*>(pixels), pixelBytes(width, height))},
                     error);
}

}  // namespace tzo::vitrd

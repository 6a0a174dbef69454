#include "rgba.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "log.h"
#include "outside_file.h"
#include "utf8.h"

namespace tzo::gizmod {

namespace {

// Built by shifts, so neither the host's byte order nor the alignment of p matters: bytes 0, 2, 0,
// 0 give 512.
uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool parseRgba(const uint8_t* data, size_t size, uint32_t maxSide, RgbaView& out, std::string& error) {
  if (size < kRgbaHeaderBytes || std::memcmp(data, "RGBA", 4) != 0) {
    error = "not an RGBA file";
    return false;
  }
  uint32_t w = readU32(data + 4), h = readU32(data + 8);
  if (w == 0 || h == 0 || w > maxSide || h > maxSide) {
    error =
        "size " + std::to_string(w) + " x " + std::to_string(h) + " outside 1.." + std::to_string(maxSide);
    return false;
  }
  // A caller's limit may be as large as the type (no limit at all): sides near 2^32 make the
  // product wrap even in 64 bits, and a wrapped size would pass the check below.
  uint64_t pixels = 0, need = 0;
  const bool wraps = __builtin_mul_overflow(static_cast<uint64_t>(w), static_cast<uint64_t>(h), &pixels) ||
                     __builtin_mul_overflow(pixels, uint64_t(4), &need) ||
                     __builtin_add_overflow(need, uint64_t(kRgbaHeaderBytes), &need);
  if (wraps || size < need) {
    error = std::to_string(size) + " bytes, " + std::to_string(w) + " x " + std::to_string(h) + " needs " +
            (wraps ? std::string("more than 2^64") : std::to_string(need));
    return false;
  }
  out = RgbaView{w, h, data + kRgbaHeaderBytes};
  return true;
}

int mipLevels(uint32_t w, uint32_t h) {
  uint32_t side = w > h ? w : h;
  int levels = 1;
  // 600 x 400 halves 600 nine times (300, 150, 75, 37, 18, 9, 4, 2, 1) and so has 10 levels.
  while (side > 1) {
    side >>= 1;
    levels++;
  }
  return levels;
}

bool readRgbaFile(const std::string& path, uint32_t maxSide, std::string& bytes, RgbaView& img,
                  std::string& error) {
  OutsideFile file;
  // No size cap is asked for here, because the header limits what is read.
  int fd = openOutsideFile(path, SIZE_MAX, file);
  if (fd < 0) {
    error = "cannot read (" + file.error + ")";
    return false;
  }
  bytes.clear();
  bool ok = readUpTo(fd, kRgbaHeaderBytes, bytes, error);
  // The header gives the size; of a header within the limits only the pixels it names are read,
  // and no more than the file holds (a short file is refused below, not allocated for). Any other
  // header is refused with what was read.
  const uint8_t* head = reinterpret_cast<const uint8_t*>(bytes.data());
  if (ok && bytes.size() == kRgbaHeaderBytes && std::memcmp(head, "RGBA", 4) == 0) {
    const uint32_t w = readU32(head + 4), h = readU32(head + 8);
    // The comparison keeps the unsigned subtraction from wrapping when the file is shorter than
    // its header.
    const uint64_t held = uint64_t(file.id.size) > kRgbaHeaderBytes ? uint64_t(file.id.size) - kRgbaHeaderBytes : 0;
    if (w >= 1 && h >= 1 && w <= maxSide && h <= maxSide)
      ok = readUpTo(fd, size_t(std::min(uint64_t(w) * h * 4, held)), bytes, error);
  }
  close(fd);
  // Parsing waits until both reads are over, since growing `bytes` can move its storage and would
  // leave `img` dangling.
  return ok && parseRgba(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), maxSide, img, error);
}

GLuint loadRgba(const std::string& path) {
  std::string bytes, error;
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  RgbaView img;
  if (!readRgbaFile(path, maxSide > 0 ? static_cast<uint32_t>(maxSide) : 0, bytes, img, error)) {
    logging::say("model", logging::Level::error, "cannot load texture %s: %s", logSafe(path).c_str(),
                 error.c_str());
    return 0;
  }
  const GLsizei w = static_cast<GLsizei>(img.width), h = static_cast<GLsizei>(img.height);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexStorage2D(GL_TEXTURE_2D, mipLevels(img.width, img.height), GL_RGBA8, w, h);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return tex;
}

}  // namespace tzo::gizmod

// The raw RGBA texture files of the device models (also the header of gizmod's dump image),
// little-endian: "RGBA", width and height as unsigned 32-bit, then width x height x 4 bytes of
// R, G, B, A, the file's first row becoming texture row 0.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tzo::gizmod {

inline constexpr size_t kRgbaHeaderBytes = 12;

struct RgbaView {
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* pixels = nullptr;  // width x height x 4 bytes inside the parsed buffer
};

// Checks a file's bytes: the magic, a width and height from 1 to `maxSide` (the GPU's texture
// limit) and at least 12 + width x height x 4 bytes (more is ignored). False with the reason.
bool parseRgba(const uint8_t* data, size_t size, uint32_t maxSide, RgbaView& out, std::string& error);

// Levels of a full mipmap chain: 1 + floor(log2(max(w, h))).
int mipLevels(uint32_t w, uint32_t h);

// A texture file's bytes: only a regular file, opened without blocking, and of it only the header
// and the width x height x 4 bytes the header asks for (sides at most `maxSide`), never more.
// `img` then points into `bytes` (parseRgba). False with the reason.
bool readRgbaFile(const std::string& path, uint32_t maxSide, std::string& bytes, RgbaView& img,
                  std::string& error);

// An immutable RGBA8 texture with all its mipmaps from the file, trilinear, clamped at the edges.
// 0 on failure, after one line naming the file and the reason.
GLuint loadRgba(const std::string& path);

}  // namespace tzo::gizmod

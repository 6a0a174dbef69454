// Writing a captured texture as a PNG.
#pragma once

#include <cstdint>
#include <string>

namespace vrsim {

// Writes width x height pixels read from `fd` (rows of `stride` bytes from `offset`, DRM fourcc
// `format`: AB24/XB24 are R, G, B, A bytes, AR24/XR24 B, G, R, A) as an RGBA PNG, row 0 at the top;
// the X formats get opaque alpha. On false `error` says why.
bool writeCapturePng(int fd, uint32_t width, uint32_t height, uint32_t stride, uint32_t offset,
                     const std::string& format, const std::string& path, std::string& error);

// Writes w x h RGBA bytes (rows from the top) as a PNG; false with `error` on failure.
bool writeRgbaPng(const std::string& path, int w, int h, const uint8_t* rgba, std::string& error);

}  // namespace vrsim

// Encoding pictures: a captured texture as a PNG (a file, or bytes for the web page) and the
// wearer's view as a JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrsim {

// Reads width x height pixels from `fd` (rows of `stride` bytes from `offset`, DRM fourcc
// `format`: AB24/XB24 are R, G, B, A bytes, AR24/XR24 B, G, R, A) as RGBA, row 0 at the top; the X
// formats get opaque alpha. On false `error` says why.
bool readCapturePixels(int fd, uint32_t width, uint32_t height, uint32_t stride, uint32_t offset,
                       const std::string& format, std::vector<uint8_t>& rgba, std::string& error);
// The same, taking every n-th pixel of every n-th row for the smallest n that keeps both sides at
// most `maxSide` (0: no limit); the picture's size in outW x outH. Only the rows taken are read.
bool readCapturePixelsScaled(int fd, uint32_t width, uint32_t height, uint32_t stride, uint32_t offset,
                             const std::string& format, uint32_t maxSide, std::vector<uint8_t>& rgba,
                             uint32_t& outW, uint32_t& outH, std::string& error);

// The captured texture written to `path` as an RGBA PNG.
bool writeCapturePng(int fd, uint32_t width, uint32_t height, uint32_t stride, uint32_t offset,
                     const std::string& format, const std::string& path, std::string& error);

// RGBA pixels as the bytes of a PNG file; false when encoding failed.
bool encodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, std::string& png);

// RGB pixels (rows of width x 3 bytes) as the bytes of a JPEG file of quality 1..100.
bool encodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, std::string& jpeg);

// Writes w x h RGBA bytes (rows from the top) as a PNG file, replaced whole; anything at `path`
// that is not a regular file is refused and left alone. False with `error` on failure.
bool writeRgbaPng(const std::string& path, int w, int h, const uint8_t* rgba, std::string& error);

}  // namespace vrsim

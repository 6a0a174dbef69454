/*
 * Turns raw 32-bit texture rows, read through a descriptor, into tightly packed RGBA, and encodes
 * pixels as PNG or JPEG in memory with stb. The capture path reads first, encodes next and touches
 * the destination file last, so a failure in an earlier step leaves an existing picture alone.
 * Functions that take `error` fill it when they return false.
 */
#include "png.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <stb/stb_image_write.h>

#include "atomic_file.h"

using namespace tzo;

namespace vrsim {

namespace {

// stb may deliver one picture in several pieces, so each is appended; `context` must point to a
// std::string.
void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

bool readCapturePixels(int fd, uint32_t width, uint32_t height, uint32_t stride, uint32_t offset,
                       const std::string& format, std::vector<uint8_t>& pixels, std::string& error) {
  // A maxSide of 0 means no limit: the step stays 1 and the size returned equals the one passed
  // in.
  uint32_t w = 0, h = 0;
  return readCapturePixelsScaled(fd, width, height, stride, offset, format, 0, pixels, w, h, error);
}

bool readCapturePixelsScaled(int fd, uint32_t width, uint32_t height, uint32_t stride, uint32_t offset,
                             const std::string& format, uint32_t maxSide, std::vector<uint8_t>& pixels,
                             uint32_t& outW, uint32_t& outH, std::string& error) {
  // These are DRM fourcc names, which describe a little-endian word: AB24 lies in memory as R, G,
  // B, A and AR24 as B, G, R, A. The X forms carry no meaningful alpha.
  bool rgba = format == "AB24" || format == "XB24";
  bool bgra = format == "AR24" || format == "XR24";
  bool opaque = !format.empty() && format[0] == 'X';
  // The side limit is tested before the stride, so width * 4 cannot overflow there.
  if ((!rgba && !bgra) || width == 0 || height == 0 || width > 16384 || height > 16384 || stride < width * 4) {
    error = "unsupported texture " + std::to_string(width) + "x" + std::to_string(height) + " " + format;
    return false;
  }
  // Every step-th pixel of every step-th row: only those rows are read, so a huge texture costs
  // its picture's size in memory, not its own.
  uint32_t step = 1;
  while (maxSide > 0 && (width + step - 1) / step > maxSide) step++;
  while (maxSide > 0 && (height + step - 1) / step > maxSide) step++;
  outW = (width + step - 1) / step;
  outH = (height + step - 1) / step;
  pixels.assign(static_cast<size_t>(outW) * outH * 4, 0);
  // At step 1 rows are read straight into `pixels`, and this buffer stays empty.
  std::vector<uint8_t> line(step == 1 ? 0 : static_cast<size_t>(width) * 4);
  for (uint32_t y = 0; y < outH; y++) {
    uint8_t* row = pixels.data() + static_cast<size_t>(y) * outW * 4;
    uint8_t* into = step == 1 ? row : line.data();
    size_t want = static_cast<size_t>(width) * 4;
    // The casts keep the product out of uint32_t, where a large row times a large stride would
    // wrap. Only width * 4 bytes are read per row, so the last row needs no padding after it.
    off_t at = static_cast<off_t>(offset) + static_cast<off_t>(y) * step * stride;
    size_t got = 0;
    // pread may return less than asked, so the row is completed in a loop. A result of 0 is the
    // end of the file and fails without an errno text.
    while (got < want) {
      ssize_t r = pread(fd, into + got, want - got, at + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        error = "cannot read the texture's row " + std::to_string(y * step) +
                (r < 0 ? std::string(": ") + std::strerror(errno) : "");
        return false;
      }
      got += static_cast<size_t>(r);
    }
    for (uint32_t x = 0; x < outW; x++) {
      uint8_t* p = row + x * 4;
      // The source pixel stays inside the row because outW is rounded up: 10 pixels at step 4 give
      // 3, taken from 0, 4 and 8.
      if (step > 1) std::memcpy(p, into + static_cast<size_t>(x) * step * 4, 4);
      if (bgra) std::swap(p[0], p[2]);
      if (opaque) p[3] = 255;
    }
  }
  return true;
}

bool writeCapturePng(int fd, uint32_t width, uint32_t height, uint32_t stride, uint32_t offset,
                     const std::string& format, const std::string& path, std::string& error) {
  std::vector<uint8_t> pixels;
  return readCapturePixels(fd, width, height, stride, offset, format, pixels, error) &&
         writeRgbaPng(path, static_cast<int>(width), static_cast<int>(height), pixels.data(), error);
}

bool encodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, std::string& png) {
  png.clear();
  // stb gets only a pointer and trusts the dimensions, so a buffer of another size must be refused
  // here.
  if (rgba.size() != static_cast<size_t>(width) * height * 4) return false;
  return stbi_write_png_to_func(appendBytes, &png, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                                static_cast<int>(width * 4)) != 0;
}

// No length is passed, so the caller must provide width * height * 3 bytes without row padding.
bool encodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, std::string& jpeg) {
  jpeg.clear();
  return stbi_write_jpg_to_func(appendBytes, &jpeg, static_cast<int>(width), static_cast<int>(height), 3, rgb,
                                quality) != 0;
}

bool writeRgbaPng(const std::string& path, int w, int h, const uint8_t* rgba, std::string& error) {
  std::string png;
  if (!stbi_write_png_to_func(appendBytes, &png, w, h, 4, rgba, w * 4)) {
    error = "cannot encode " + path;
    return false;
  }
  // Replaced whole and only when a regular file (or nothing) is there: a FIFO would block the
  // runtime, and a device such as /dev/zero would swallow the picture and report success.
  std::string why;
  if (!writeAtomic(path, png, &why)) {
    error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace vrsim

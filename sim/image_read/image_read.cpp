// The one translation unit that compiles stb's PNG decoder.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
// Gives stb's definitions the C linkage that image_read.h declares, so the two match.
#define STBIDEF extern "C"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "image_read.h"

bool loadPngRgba(const std::string& path, int& w, int& h, std::vector<uint8_t>& px) {
  int n = 0;
  w = h = 0;
  px.clear();
  // The 4 makes stb convert to RGBA whatever the file holds; n receives the file's own channel
  // count.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    w = h = 0;
    return false;
  }
  // Copied out because stb's buffer is freed next.
  px.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  return true;
}

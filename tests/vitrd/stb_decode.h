// PNG decoding for tests (Debian's stb), declarations only; stb_decode.cpp holds the code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
unsigned char* stbi_load(const char* filename, int* x, int* y, int* channels, int desired);
void stbi_image_free(void* data);
}

// The PNG at `path` as RGBA bytes, rows from the top; false (and w = h = 0, px empty) when it
// cannot be read.
bool loadPngRgba(const std::string& path, int& w, int& h, std::vector<uint8_t>& px);

// PNG decoding with Debian's stb, whose decoder is compiled once, in image_read.cpp: the few of its
// functions that vrsim and the tests call (C linkage), and the tests' usual load as RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
unsigned char* stbi_load(const char* filename, int* x, int* y, int* channels, int desired);
unsigned char* stbi_load_from_memory(const unsigned char* buffer, int len, int* x, int* y, int* channels,
                                     int desired);
int stbi_info_from_memory(const unsigned char* buffer, int len, int* x, int* y, int* channels);
const char* stbi_failure_reason(void);
void stbi_image_free(void* data);
}

// The PNG at `path` as RGBA bytes, rows from the top; false (and w = h = 0, px empty) when it
// cannot be read.
bool loadPngRgba(const std::string& path, int& w, int& h, std::vector<uint8_t>& px);

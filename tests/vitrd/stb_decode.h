// PNG decoding for tests (Debian's stb), declarations only; stb_decode.cpp holds the code.
#pragma once

extern "C" {
unsigned char* stbi_load(const char* filename, int* x, int* y, int* channels, int desired);
void stbi_image_free(void* data);
}

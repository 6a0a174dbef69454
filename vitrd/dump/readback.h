// Read-backs of the dumps: a framebuffer's pixels as RGBA bytes, refused (with the reason) when they
// cannot be had as such rather than handing on whatever the buffer held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tzo::vitrd {

// Reads w x h RGBA bytes from (0, 0) of `framebuffer` (row 0 first, pack alignment 1) and binds
// framebuffer 0 again. False with the reason in `error` when the framebuffer is incomplete or the
// read fails.
bool readRgba(unsigned framebuffer, int w, int h, std::vector<uint8_t>& out, std::string& error);

// Whether a colour buffer of that internal format reads back as RGBA bytes.
bool readsAsBytes(unsigned internalFormat);

}  // namespace tzo::vitrd

// The picture a scene names for a Steam overlay: a PNG read as RGBA bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrsim {

// Reads the PNG at `path` (a regular file of at most 64 MiB, at most 8192 pixels a side); false
// with `error` saying why.
bool readSteamPicture(const std::string& path, std::vector<uint8_t>& rgba, int& w, int& h,
                      std::string& error);

}  // namespace vrsim

// PNG files of the diagnostic dumps, written whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tzo::vitrd {

// Encodes a w x h image of `channels` bytes per pixel (rows `stride` bytes apart, row 0 the top)
// into a new file of its own next to `path` (mode 0600) and renames it over `path`, so a failed or
// cut write never leaves a partial image under the final name, nor the temporary file. Something
// at `path` that is not a regular file (a device node, a FIFO) is left alone. False with the
// reason in `error`.
bool writePng(const std::string& path, int w, int h, int channels, const uint8_t* pixels, int stride,
              std::string& error);

// Creates `dir` and every directory above it; false with the reason in `error` when it is not a
// directory afterwards.
bool makeDumpDir(const std::string& dir, std::string& error);

// The dumps' forms of both: a whole image (rows w x channels bytes apart) and a directory, each
// printing "cannot write PATH: REASON" or "cannot create dump directory DIR: REASON" on failure.
bool writeDumpImage(const std::string& path, int w, int h, int channels, const std::vector<uint8_t>& pixels);
bool dumpDirReady(const std::string& dir);

}  // namespace tzo::vitrd

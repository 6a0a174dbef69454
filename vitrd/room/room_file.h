// The room map file: the current map's texels and the room centre, kept in shared memory so that a
// restarted daemon shows the room at once. Little-endian: "TZOROOM1", width, height, centreSet
// (int32), the centre (3 float32), then width x height RGBA8 texels, row 0 (straight up) first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pose.h"

namespace tzo::vitrd {

inline constexpr const char kRoomFile[] = "/dev/shm/tzo/vitrd-room.bin";
inline constexpr char kRoomMagic[8] = {'T', 'Z', 'O', 'R', 'O', 'O', 'M', '1'};
inline constexpr size_t kRoomHeaderBytes = 32;

struct RoomFile {
  int width = 0;
  int height = 0;
  bool centreSet = false;
  v3 centre;
  std::vector<uint8_t> pixels;  // width x height x 4 bytes
};

// The 32 header bytes for a map of that size and centre.
std::vector<uint8_t> encodeRoomHeader(int width, int height, bool centreSet, v3 centre);

// Reads a room file's bytes for a map of width x height. False, leaving `out` alone, when the magic
// differs, the size differs, a byte is missing, or the centre is not a finite point (a corrupt
// centre would place the whole room at infinity). Bytes after the pixels are not looked at.
bool parseRoomFile(const uint8_t* data, size_t size, int width, int height, RoomFile& out);

// Reads the file at `path` (at most the header and one map's pixels) and parses it as above.
bool readRoomFile(const std::string& path, int width, int height, RoomFile& out);

// Writes path + ".tmp" completely, then renames it over path, so a reader never sees a partly
// written map under the final name. False on any failure, with the previous file left in place and
// the reason in `error` when given (writeAtomic: what stands at `path` is not a regular file).
bool writeRoomFile(const std::string& path, int width, int height, bool centreSet, v3 centre,
                   const uint8_t* pixels, std::string* error = nullptr);

}  // namespace tzo::vitrd

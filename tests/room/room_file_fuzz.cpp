// The room map file reader on arbitrary bytes, for a small map and for a map whose size the input
// itself proposes (so accepted files are reachable from any header).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "room/room_file.h"

using namespace tzo::vitrd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RoomFile f;
  if (parseRoomFile(data, size, 4, 2, f) && f.pixels.size() != 32) __builtin_trap();
  if (size >= 16) {
    int32_t w, h;
    std::memcpy(&w, data + 8, 4);
    std::memcpy(&h, data + 12, 4);
    RoomFile g;
    if (parseRoomFile(data, size, w, h, g) &&
        g.pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4)
      __builtin_trap();
  }
  return 0;
}

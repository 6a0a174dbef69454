// What the room map's GL tests share: the daemon's eight programs built once, a fresh room per
// test, and the uploads and read-backs of its targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../gl/gl_support.h"
#include "state/vitrd.h"
#include "steps/programs.h"
#include "room_reference.h"

using namespace tzo::vitrd;

// What a room needs of the GPU, made once per test program like the context: the programs and the
// one vertex array.
struct RoomGpu {
  Programs programs;
  unsigned vao = 0;
};
RoomGpu& roomGpu();
// Releases `room` and initialises it anew (1024 x 512), with the half-float pyramid when
// `halfFloat` and the GPU allows it, else RGBA8. Fails the test when init fails.
Room& freshRoom(Room& room, bool halfFloat = true);

// A daemon record with roomGpu's programs, for the steps that take the record (dumps, the test
// room); freshRoom(bool) gives it a new room.
Vitrd& roomDaemon();
Room& freshRoom(bool halfFloat = true);

// Uploads RGBA8 bytes (sRGB colour, alpha = known) into the current map.
void uploadMap(Room& room, const std::vector<uint8_t>& bytes);
// The bytes of an RGBA8 target's level (its stored, sRGB-encoded values), row 0 first.
std::vector<uint8_t> readTargetBytes(const Target& t, int level = 0);
// A target of the pyramid's format read as floats (half-float) or bytes / 255 (RGBA8).
Image readTargetImage(const Target& t);
// The current map's bytes.
std::vector<uint8_t> currentMapBytes(Room& room);
// A filled or map level read back and decoded as the shaders see it (linear colour, alpha).
Image readDecoded(const Target& t, int level = 0);

// A map of w x h bytes, every texel (r, g, b, a).
std::vector<uint8_t> uniformMap(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Sets texel (x, y) of a byte map.
void setTexel(std::vector<uint8_t>& map, int w, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

/*
 * Reads two of the room's GPU maps back and writes each as a PNG, so it needs the GL context
 * current on the calling thread. dumpRoom readies the directory first; readMap then fills one
 * buffer, reused for both maps, and the dump_image helpers reduce it to the channels each file
 * holds.
 */
#include "dump/dump_room.h"

#include <cstdio>
#include <vector>

#include "dump/dump_image.h"
#include "dump/png_file.h"
#include "dump/readback.h"
#include "log.h"
#include "paths.h"
#include "room/room.h"

namespace tzo::vitrd {

namespace {

// The bytes of a map target; false after one line when it cannot be read as bytes.
bool readMap(const Target& t, const char* what, std::vector<uint8_t>& out) {
  std::string error;
  if (!readsAsBytes(t.internalFormat)) {
    logging::say("dump", logging::Level::error,
                 "cannot dump the %s: its format 0x%x does not read back as bytes", what, t.internalFormat);
    return false;
  }
  if (readRgba(t.framebuffer, t.width, t.height, out, error)) return true;
  logging::say("dump", logging::Level::error, "cannot dump the %s: %s", what, error.c_str());
  return false;
}

}  // namespace

bool dumpRoom(Room& room, const std::string& path) {
  if (!dumpDirReady(dirname(path))) return false;
  const std::string known = knownMaskPath(path);
  const int w = room.width, h = room.height;
  std::vector<uint8_t> rgba;
  // The && keeps a failed read from being written. Pixels are read at the target's size but
  // written at the room's, so the two sizes must agree.
  bool filledOk = readMap(room.filled, "filled room map", rgba) && writeDumpImage(path, w, h, 3, rgbOf(rgba));
  // Tried even when the filled map failed, so one run reports the problems of both.
  bool knownOk = readMap(room.maps[room.current], "room map's known mask", rgba);
  size_t seen = 0;
  if (knownOk) {
    std::vector<uint8_t> alpha = alphaOf(rgba);
    seen = countSeen(alpha);
    knownOk = writeDumpImage(known, w, h, 1, alpha);
  }
  if (filledOk && knownOk)
    logging::say("dump", logging::Level::info,
                 "dumped room map %s and %s (%.1f%% of texels seen, %llu updates)", path.c_str(),
                 known.c_str(), double(seen) * 100.0 / (double(w) * double(h)),
                 (unsigned long long)room.updates);
  return filledOk && knownOk;
}

}  // namespace tzo::vitrd

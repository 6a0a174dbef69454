#include "steps/room_keep.h"

#include <cstdio>

#include "atomic_file.h"
#include "gfx.h"
#include "log.h"
#include "paths.h"

namespace tzo::vitrd {

bool Room::save(const std::string& path, std::string* error) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  clearGlErrors();
  glBindFramebuffer(GL_FRAMEBUFFER, maps[current].framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // A read-back that failed (a lost context) left the buffer empty: writing it would replace the
  // saved room with nothing.
  bool read = glGetError() == GL_NO_ERROR;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return read && writeRoomFile(path, width, height, centreSet, centre, pixels.data(), error);
}

bool restoreRoom(Room& room, const Backdrop& backdrop, const std::string& path) {
  if (backdrop.room != RoomSource::Feed) return false;
  RoomFile file;
  if (!readRoomFile(path, room.width, room.height, file)) return false;
  glBindTexture(GL_TEXTURE_2D, room.maps[room.current].texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, room.width, room.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  file.pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  room.mapsMatch = false;
  if (file.centreSet) {
    room.centre = file.centre;
    room.centreSet = true;
  }
  room.fill();
  float known = 0, luminance = 0;
  room.stats(known, luminance);
  logging::say("room", logging::Level::info, "room map restored from %s (%.0f%% known)", path.c_str(),
               known * 100);
  return true;
}

bool keepRoom(RoomState& room, const Backdrop& backdrop, const std::string& path) {
  if (backdrop.room != RoomSource::Feed || room.map.updates <= room.savedUpdates) return false;
  // The map shows the wearer's room: directories made for it are private to the daemon's user
  // (an existing one is the normal case; a real failure shows in save).
  mkdirs(dirname(path), kPrivateDirMode);
  std::string error;
  if (!room.map.save(path, &error)) {
    // Other failures stay silent and are retried; something that is not a regular file standing
    // at the path is left alone, and said once.
    std::string refusal = replaceRefusal(path);
    if (!refusal.empty() && refusal != room.saveRefusal)
      logging::say("room", logging::Level::warn, "room map not saved: %s %s", path.c_str(), refusal.c_str());
    room.saveRefusal = refusal;
    return false;
  }
  room.saveRefusal.clear();
  room.savedUpdates = room.map.updates;
  return true;
}

}  // namespace tzo::vitrd

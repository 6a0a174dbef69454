// The test room's pattern painted into the map, filled like a fed one.
#include <GLES3/gl3.h>

#include "room/room.h"

namespace tzo::vitrd {

void Room::drawTestRoom(Program& prog, int pattern, bool hole, const std::vector<MaskQuad>& masks) {
  glDisable(GL_BLEND);
  glBindVertexArray(vao);
  glUseProgram(prog.id);
  glUniform1i(prog.loc("uPattern"), pattern);
  glUniform1i(prog.loc("uHole"), hole ? 1 : 0);
  prog.set("uCenter", centre);
  setMasks(prog, masks);
  drawPass(other(), {});
  current = 1 - current;
  mapsMatch = false;
  ++updates;
  fill();
}

}  // namespace tzo::vitrd

// A daemon record set up as far as the GPU benchmarks need: the context, the vertex array, the
// eight programs and the room map centred on the test head.
#pragma once

#include <cstdio>

#include "state/vitrd.h"
#include "steps/test_room.h"

using namespace tzo::vitrd;

namespace bench {

// Prints the GL summary line; false (after the failed step's own message) when a step fails.
inline bool startDaemon(Vitrd& v) {
  if (!v.gfx.init()) return false;
  std::printf("%s", gfxSummary(v.gfx).c_str());
  glGenVertexArrays(1, &v.vao);
  glBindVertexArray(v.vao);
  if (!v.buildPrograms()) return false;
  if (!v.room.map.init(v.gfx, v.programs.progRoomUpdate, v.programs.progPush, v.programs.progPull,
                       v.programs.progRow, v.programs.progHfill, v.vao, v.opt.roomDepth))
    return false;
  v.room.map.centre = kTestHead;
  v.room.map.centreSet = true;
  return true;
}

}  // namespace bench

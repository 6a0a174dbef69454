// The daemon's programs, one part of its state record: built together at start-up
// (buildPrograms of steps/programs.h) and released together at teardown (releasePrograms).
#pragma once

#include "program.h"

namespace tzo::vitrd {

struct Programs {
  Program progGlass, progRoomUpdate, progPush, progPull, progRow, progHfill, progTestroom, progView;
  Program progGlassInterior;  // the glass text with GLASS_INTERIOR: pass 2's deep inside alone
  // The glass text without what a draw cannot use (see glassProgramFor): neither the cover behind
  // nor holes, the cover behind but no holes, holes but no cover behind. progGlass has both.
  Program progGlassPlain, progGlassUnder, progGlassHoles;
  // The glass text without the bezel's terms, for rectangles deeper inside than the bezel reaches:
  // without holes, and with them.
  Program progGlassDeep, progGlassDeepHoles;
};

}  // namespace tzo::vitrd

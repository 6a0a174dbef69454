// gizmod's life: start-up, the main loop and shut-down.
#include <cstdio>

#include "gizmod.h"

int runGizmod(const GizmodOptions& opts) {
  Gizmod g(opts);
  (void)g;
  std::printf("gizmod: not built yet\n");
  return 1;
}

// --selftest dispatch. The materialize self-test belongs to the motion subsystem; until it is
// built in, the self-test reports that it cannot run and fails, so no caller mistakes it for a pass.
#include <cstdio>

#include "process/run.h"

int runSelfTest(const Options&) {
  std::fprintf(stderr, "selftest phase: the motion self-test is not built into this vitrd\n");
  return 1;
}

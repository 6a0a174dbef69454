// gizmod_checked: gizmod as it ships, whose teardown is then checked for anything left behind (one
// "teardown left ..." line each, and exit code 1 when there is any).
#include "gizmod.h"
#include "options.h"

int main(int argc, char** argv) {
  using namespace tzo::gizmod;
  GizmodOptions opts;
  int code = parseGizmodOptions(argc, argv, opts);
  if (code >= 0) return code;
  return runGizmod(opts, RunChecks{true});
}

// gizmod: the device daemon's entry point.
#include "gizmod.h"
#include "options.h"

int main(int argc, char** argv) {
  using namespace tzo::gizmod;
  GizmodOptions opts;
  int code = parseGizmodOptions(argc, argv, opts);
  if (code >= 0) return code;
  return runGizmod(opts);
}

// vitrd: the glass daemon's entry point.
#include <cstdio>

#include "options.h"

int main(int argc, char** argv) {
  // stdout is usually a pipe or a log: every line must reach it whole.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options opts;
  int code = parseOptions(argc, argv, opts);
  if (code >= 0) return code;
  return 0;
}

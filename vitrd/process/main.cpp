// vitrd: the glass daemon's entry point.
#include <cstdio>

#include "motion/phase_selftest.h"
#include "state/options.h"
#include "process/run.h"
#include "process/signals.h"

int main(int argc, char** argv) {
  // stdout is usually a pipe or a log: every line must reach it whole.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options opts;
  int code = parseOptions(argc, argv, opts);
  if (code >= 0) return code;
  installSignals();
  // The self-test stands alone: no lock, no runtime, no GPU.
  if (opts.selftest == "phase") return tzo_motion::runPhaseSelfTest();
  return runVitrd(opts);
}

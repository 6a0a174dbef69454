// vitrd: the glass daemon's entry point.
#include <malloc.h>

#include <cstdio>

#include "daemon_signals.h"
#include "motion/phase_selftest.h"
#include "process/run.h"
#include "state/options.h"

int main(int argc, char** argv) {
  // stdout is usually a pipe or a log: every line must reach it whole.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Blocks of a megabyte or more (render targets and textures of a software rasteriser, the dumps'
  // images) get mappings of their own, given back when freed. Left to itself the allocator raises
  // this threshold to the largest block freed so far, and the next such blocks then come from the
  // heap, which keeps their pages after they are freed: a few ring targets' worth, for good.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  tzo::vitrd::Options opts;
  int code = tzo::vitrd::parseOptions(argc, argv, opts);
  if (code >= 0) return code;
  tzo::installDaemonSignals(true);
  // The self-test stands alone: no lock, no runtime, no GPU.
  if (opts.selftest == "phase") return tzo_motion::runPhaseSelfTest();
  return tzo::vitrd::runVitrd(opts);
}

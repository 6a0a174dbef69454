// --selftest dispatch: the materialize self-test of the motion subsystem, which needs nothing
// outside the process (no lock, no runtime, no GPU).
#include "motion/phase_selftest.h"
#include "process/run.h"

int runSelfTest(const Options&) { return tzo_motion::runPhaseSelfTest(); }

// The daemon's life around its main loop: start-up, the loop, and the teardown exit.
#pragma once

#include "state/options.h"

namespace tzo::vitrd {

// From the "starting" line to the final "exit %d" line; returns the exit code.
int runVitrd(const Options& opts);

}  // namespace tzo::vitrd

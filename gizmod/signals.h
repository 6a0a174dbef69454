// The stop flag: set by SIGTERM, SIGINT and SIGHUP, read by the main loop once per iteration.
#pragma once

#include <csignal>

extern volatile std::sig_atomic_t g_stop;

// Installs onSignal for SIGTERM, SIGINT and SIGHUP (interrupted sleeps are not restarted, so a stop
// takes effect at once) and ignores SIGPIPE.
void installSignals();

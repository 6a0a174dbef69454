/*
 * Turns termination signals into a flag for ordinary code to poll.
 */
#include "signals.h"

#include <initializer_list>

volatile std::sig_atomic_t g_stop = 0;

namespace {

void onSignal(int) { g_stop = 1; }

}  // namespace

void installSignals() {
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  // Writing to a closed pipe then fails with EPIPE instead of killing the process.
  signal(SIGPIPE, SIG_IGN);
}

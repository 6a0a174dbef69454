/*
 * Turns signals and exit requests into atomic flags that a loop can poll.
 */
#include "process/signals.h"

#include <csignal>

namespace tzo::vitrd {

std::atomic<bool> g_quit{false};
std::atomic<bool> g_dumpRequest{false};
std::atomic<bool> g_loseRequest{false};
std::atomic<int> g_exitCode{0};

void onSignal(int sig) {
  if (sig == SIGUSR1)
    g_dumpRequest.store(true, std::memory_order_release);
  else if (sig == SIGUSR2)
    g_loseRequest.store(true, std::memory_order_release);
  else
    g_quit.store(true, std::memory_order_release);
}

void installSignals() {
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) sigaction(sig, &sa, nullptr);
  // Writing to a closed pipe then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

void requestExit(int code) {
  // A reader that sees the quit flag through an acquire load also sees this code.
  g_exitCode.store(code, std::memory_order_release);
  g_quit.store(true, std::memory_order_release);
}

}  // namespace tzo::vitrd

/*
 * Turns signals and in-process stop calls into flags that a loop polls. The handler sets flags
 * only, while requestStop stores a code as well. Clearing is separate: takeSignalRequest clears a
 * request, resetStop the stop.
 */
#include "daemon_signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace tzo {

namespace {

std::atomic<bool> g_stopFlag{false};
std::atomic<int> g_stopCode{exitStatus(ExitCode::Stopped)};
std::atomic<bool> g_requests[2] = {false, false};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers may only touch lock-free atomics");

std::atomic<bool>& requestFlag(SignalRequest r) { return g_requests[r == SignalRequest::Dump ? 0 : 1]; }

void onDaemonSignal(int sig) {
  if (sig == SIGUSR1)
    requestFlag(SignalRequest::Dump).store(true, std::memory_order_release);
  else if (sig == SIGUSR2)
    requestFlag(SignalRequest::LoseOverlays).store(true, std::memory_order_release);
  else
    g_stopFlag.store(true, std::memory_order_release);
}

}  // namespace

void installDaemonSignals(bool requests) {
  struct sigaction sa = {};
  sa.sa_handler = onDaemonSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  // Without `requests` the two user signals keep their previous disposition, which by default ends
  // the process.
  if (requests)
    for (int sig : {SIGUSR1, SIGUSR2}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// A signal that follows keeps the code stored here, as the handler writes only the flag: after
// requestStop(TryLater), a SIGTERM still leaves 75.
void requestStop(ExitCode code) {
  g_stopCode.store(exitStatus(code), std::memory_order_release);
  g_stopFlag.store(true, std::memory_order_release);
}

bool stopRequested() { return g_stopFlag.load(std::memory_order_acquire); }

ExitCode stopCode() { return static_cast<ExitCode>(g_stopCode.load(std::memory_order_acquire)); }

void resetStop() {
  g_stopCode.store(exitStatus(ExitCode::Stopped), std::memory_order_release);
  g_stopFlag.store(false, std::memory_order_release);
}

bool signalRequestPending(SignalRequest r) { return requestFlag(r).load(std::memory_order_acquire); }

// Reading and clearing are one step, so a signal landing in between is not lost; signals that come
// before the take merge into one.
bool takeSignalRequest(SignalRequest r) { return requestFlag(r).exchange(false, std::memory_order_acq_rel); }

}  // namespace tzo

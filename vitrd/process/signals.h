// The process-wide flags that signal handlers set and the main loop reads. Handlers store with
// release order; the loop reads with acquire loads and takes the two requests with an exchange, so
// one signal yields one action.
#pragma once

#include <atomic>

namespace tzo::vitrd {

extern std::atomic<bool> g_quit;         // stop the main loop at its next check
extern std::atomic<bool> g_dumpRequest;  // SIGUSR1: dump the room map and surfaces once
extern std::atomic<bool> g_loseRequest;  // SIGUSR2: treat every overlay as lost once
extern std::atomic<int> g_exitCode;      // exit code when the loop ends; 0 unless set

// The handler of SIGTERM, SIGINT, SIGHUP, SIGUSR1 and SIGUSR2: only stores into the flags.
void onSignal(int sig);

// Installs onSignal for the five signals (empty mask, no flags: interrupted calls are not
// restarted) and ignores SIGPIPE.
void installSignals();

// Ends the loop with an exit code: the code is stored before the quit flag, so the final
// "exit %d" line always shows it.
void requestExit(int code);

}  // namespace tzo::vitrd

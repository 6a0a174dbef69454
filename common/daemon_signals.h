// The process-wide stop and the signals that reach a daemon's single loop. Signal handlers only
// store into lock-free atomics; the loop reads them once per iteration. Stores use release order
// and reads acquire, and the exit code is stored before the stop flag, so whoever sees the stop
// also sees its code.
#pragma once

#include "exit_code.h"

namespace tzo {

// What a user signal asks of the loop: SIGUSR1 a dump, SIGUSR2 (a test aid) the loss of every overlay.
enum class SignalRequest { Dump, LoseOverlays };

// SIGTERM, SIGINT and SIGHUP request a stop (the exit code is left as it is); with `requests` SIGUSR1
// and SIGUSR2 raise their request. No flags and an empty mask: interrupted sleeps and waits are not
// restarted, so a stop takes effect at once. SIGPIPE is ignored: a reader that went away shows as a
// failed write.
void installDaemonSignals(bool requests);

// Ends the loop at its next check with `code` (the last request's code wins).
void requestStop(ExitCode code);
bool stopRequested();
// The code of the last requestStop; Stopped when only signals asked.
ExitCode stopCode();
// Back to running with code Stopped, for a process that runs a loop more than once (tests).
void resetStop();

// Whether the request's signal has come since it was last taken.
bool signalRequestPending(SignalRequest r);
// Takes the request atomically: one signal yields one action.
bool takeSignalRequest(SignalRequest r);

}  // namespace tzo

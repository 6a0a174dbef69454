// The exit codes both daemons end with. A supervisor reads them: only TryLater says that starting
// the same command again later may succeed.
#pragma once

enum class ExitCode : int {
  Stopped = 0,       // an orderly stop: a signal, the parent gone, a quit the daemon obeys
  SetupError = 1,    // a fault no later start mends (a missing asset, a GPU that cannot do the work)
  BadArguments = 2,  // the command line was refused
  TryLater = 75,     // temporary: a lock held, SteamVR absent or gone, overlays failing
};

// The value handed to exit() or returned from main.
constexpr int exitStatus(ExitCode code) { return static_cast<int>(code); }

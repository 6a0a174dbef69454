// The exit codes both daemons end with. A supervisor reads them: only TryLater says that starting
// the same command again later may succeed.
#pragma once

namespace tzo {

enum class ExitCode : int {
  Stopped = 0,       // an orderly stop: a signal, the parent gone, a quit the daemon obeys
  SetupError = 1,    // a fault no later start mends (a missing asset, a GPU that cannot do the work)
  BadArguments = 2,  // the command line was refused
  TryLater = 75,     // temporary: a lock held, SteamVR absent or gone, overlays failing
};

// The value handed to exit() or returned from main.
constexpr int exitStatus(ExitCode code) { return static_cast<int>(code); }

// What a step of a daemon's loop says about the daemon: go on, or stop with `code`. Steps return
// it; only the loop acts on it, so that no subsystem ends the process behind the loop's back.
struct Verdict {
  bool stop = false;
  ExitCode code = ExitCode::Stopped;
};
inline constexpr Verdict kGoOn{};
constexpr Verdict stopWith(ExitCode code) { return Verdict{true, code}; }

}  // namespace tzo

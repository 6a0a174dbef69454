// gizmod's life: the parent watch, signals and the single-instance lock, start-up in order, the
// main loop, and the orderly shut-down. A failed start-up releases what it made and ends the
// process; every exit after the loop has begun runs the shut-down, which leaves "ok": false in the
// status file.
#include <unistd.h>

#include <cstdio>

#include "daemon_signals.h"
#include "gizmod.h"
#include "leftovers.h"
#include "log.h"
#include "paths.h"
#include "peers.h"
#include "utf8.h"

namespace tzo::gizmod {

namespace {

// The checked build's verdict on a finished teardown: one line per thing left, and SetupError
// when there was any.
int reportLeftovers(const std::vector<std::string>& found, int code) {
  for (const std::string& f : found)
    logging::say("gizmod", logging::Level::warn, "teardown left %s", f.c_str());
  return found.empty() ? code : exitStatus(ExitCode::SetupError);
}

}  // namespace

int runGizmod(const GizmodOptions& opts, RunChecks checks) {
  const std::vector<std::string> fdsBefore = checks.teardown ? openDescriptors() : std::vector<std::string>{};
  Gizmod g(opts);
  g.parentPid = int(getppid());
  if (!opts.orphanOk) watchParent(g.parentPid);
  installDaemonSignals(false);
  // stdout is usually a pipe or a log: every line must reach it whole.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // The daemons' own directory in shared memory is gone after a reboot: a status path inside it
  // gets its directories made. Any other status path's directory is the caller's to make.
  // Made private, as vitrd makes it: whichever daemon starts first, the directory is the same.
  const std::string outDir = dirname(opts.out);
  if (outDir.rfind(std::string(kShmDir) + "/", 0) == 0 || outDir == kShmDir) mkdirs(outDir, kPrivateDirMode);
  g.lock.path = opts.out + ".lock";
  FileLock attempt;
  if (!takeLock(g.lock, attempt)) {
    if (attempt.held) {
      logging::say("gizmod", logging::Level::error, "another gizmod is running");
      return exitStatus(ExitCode::TryLater);
    }
    logging::sayErr("gizmod", logging::Level::error, "cannot open the lock file %s: %s",
                    logSafe(g.lock.path).c_str(), attempt.error.c_str());
    return exitStatus(ExitCode::SetupError);
  }

  const Verdict started = g.startUp();
  if (started.stop) {
    g.releaseAll();
  } else {
    g.loop();
    g.shutDown();
  }
  const int code = exitStatus(started.stop ? started.code : stopCode());
  if (!checks.teardown) return code;
  std::vector<std::string> found;
  for (const std::string& fd : newEntries(fdsBefore, openDescriptors())) found.push_back("descriptor " + fd);
  for (const std::string& m : bufferMappings()) found.push_back("mapping " + m);
  return reportLeftovers(found, code);
}

}  // namespace tzo::gizmod

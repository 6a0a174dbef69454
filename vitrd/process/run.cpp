/*
 * Carries the daemon from its first log line to its exit code: runVitrd builds the state record,
 * starts it up and runs it, and both a failed start-up and a finished run leave through
 * teardownExit.
 */
#include "process/run.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "daemon_signals.h"
#include "log.h"
#include "log_event.h"
#include "state/vitrd.h"

namespace tzo::vitrd {

namespace {

// Every exit from the moment the state record exists: teardown, the exit line, the record freed.
int teardownExit(std::unique_ptr<Vitrd>& v, int code) {
  v->teardown();
  logging::say("process", logging::Level::info, "exit %d", code);
  logging::event("process", "exit", {{"code", code}});
  v.reset();
  return code;
}

}  // namespace

int runVitrd(const Options& opts) {
  logging::say("process", logging::Level::info,
               "starting (spec %s, out %s, key prefix %s, scale %.2f, pid %d)",
               opts.demo ? "<demo>" : opts.spec.c_str(), opts.out.c_str(), opts.keyPrefix.c_str(), opts.scale,
               static_cast<int>(getpid()));
  auto v = std::make_unique<Vitrd>(opts);
  ExitCode code = ExitCode::Stopped;
  if (!v->startUp(code)) return teardownExit(v, exitStatus(code));
  if (opts.once)
    v->runOnce();
  else
    v->loop();
  // The stop code is read before teardown begins, so a stop requested during teardown does not
  // change it.
  return teardownExit(v, exitStatus(stopCode()));
}

}  // namespace tzo::vitrd

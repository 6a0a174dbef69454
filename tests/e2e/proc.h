// Child processes for end-to-end tests: started in a process group of their own with stdin on
// /dev/null and their own stdout and stderr pipes, which a reader thread empties as they fill (so
// a chatty child never blocks on a full pipe, whether or not the test is reading), read line by
// line with deadlines, signalled and reaped. Nothing here blocks without a time limit; a child
// still running when its Proc goes away is killed with its whole process group. A child that
// printed a "gl error: " or "gl uniform: " line (the GL checks of a test build, gl_debug.h) fails
// the test when its Proc goes away. The child's descriptor 3 is a third pipe, named to it as
// TZO_EVENTS_FD=3: its named events (log_event.h) are gathered as they come, for waitEvent.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "event_log.h"

struct ProcStreams;  // the pipes and their reader thread

struct Proc {
  pid_t pid = -1;                      // also the process group's id
  std::string argv0;                   // the program, for messages
  std::string outBuf, errBuf;          // bytes not yet split into lines
  std::vector<std::string> out, err;   // every complete line so far
  EventLog events;                     // every named event so far
  int status = -1;                     // exit code once reaped, 128 + signal when killed
  bool exited = false;
  std::unique_ptr<ProcStreams> streams;

  Proc();
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;
  ~Proc();

  // Starts argv[0] (a path) with the extra environment entries "NAME=value" (replacing the test's
  // own entry of that name).
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  // Takes in what the child has printed, waiting up to `ms` milliseconds for something when
  // nothing is there yet (both streams).
  void pump(int ms);
  // Waits until a line on stdout (or stderr with fromErr) contains `text`; its index or -1.
  int waitLine(const std::string& text, int timeoutMs, bool fromErr = false);
  // Index of the first stdout line at or after `from` containing `text`, or -1.
  int findLine(const std::string& text, size_t from = 0) const;
  // Waits until an event with this tag and name and these fields has come; its index or -1.
  int waitEvent(std::string_view tag, std::string_view name,
                std::initializer_list<tzo::logging::Field> fields, int timeoutMs);
  int countLines(const std::string& text) const;
  // Waits for the exit (reading output meanwhile); false on timeout.
  bool waitExit(int timeoutMs);
  // Signals the child alone (not its group).
  void signal(int sig);
  // SIGKILL to the child's whole process group (what it left there too, once it has ended), then
  // reaps the child and the members of its group that were handed to this test.
  void killGroup();
  // Everything printed so far, for failure messages.
  std::string transcript() const;
  // Every stream has ended and been taken in (or there are none).
  bool allFlushed() const;
};

// Milliseconds of the monotonic clock, for deadlines.
long long monoMs();

struct CommandResult {
  int exitCode = -1;  // 128 + signal when killed; -1 when it could not start or ran out of time
  std::string out, err;
};

// Runs a command to its end (killed with its process group after timeoutMs) with both streams.
CommandResult runProgram(const std::vector<std::string>& argv, int timeoutMs = 5000,
                         const std::vector<std::string>& env = {});
// The same, for callers that want only stdout: `code` gets the exit code.
std::string runCommand(const std::vector<std::string>& argv, int& code, int timeoutMs = 5000,
                       const std::vector<std::string>& env = {});

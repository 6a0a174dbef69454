// Child processes for end-to-end tests: started with their own stdout and stderr pipes, read line
// by line with deadlines, signalled and reaped. Nothing here blocks without a time limit. A child
// that printed a "gl error: " or "gl uniform: " line (the GL checks of a test build, gl_debug.h)
// fails the test when its Proc goes away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Proc {
  pid_t pid = -1;
  std::string argv0;                   // the program, for messages
  int outFd = -1;
  int errFd = -1;
  std::string outBuf, errBuf;          // bytes not yet split into lines
  std::vector<std::string> out, err;   // every complete line so far
  int status = -1;                     // exit code once reaped, 128 + signal when killed
  bool exited = false;

  Proc() = default;
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;
  ~Proc();

  // Starts argv[0] (a path) with the extra environment entries "NAME=value".
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  // Reads what is available within `ms` milliseconds (both streams).
  void pump(int ms);
  // Waits until a line on stdout (or stderr with fromErr) contains `text`; its index or -1.
  int waitLine(const std::string& text, int timeoutMs, bool fromErr = false);
  // Index of the first stdout line at or after `from` containing `text`, or -1.
  int findLine(const std::string& text, size_t from = 0) const;
  int countLines(const std::string& text) const;
  // Waits for the exit (reading output meanwhile); false on timeout.
  bool waitExit(int timeoutMs);
  void signal(int sig);
  // Everything printed so far, for failure messages.
  std::string transcript() const;
};

// Runs a command to completion (at most timeoutMs) and returns its stdout; `code` gets the exit code.
std::string runCommand(const std::vector<std::string>& argv, int& code, int timeoutMs = 5000,
                       const std::vector<std::string>& env = {});

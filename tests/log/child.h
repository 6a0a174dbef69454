// Runs a piece of code in a forked child whose standard output, standard error and (when asked)
// event descriptor are memory files, and returns what it wrote to each. Each child starts with the
// log module's process-wide memory and environment reading untouched, as a daemon does.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ChildStreams {
  std::string out, err, events;
  int status = -1;  // the exit code, 128 + signal when killed
};

// `env` is set in the child before `body` runs; with `events` the child gets TZO_EVENTS_FD
// naming a memory file of its own.
ChildStreams inChild(const std::function<void()>& body,
                     const std::vector<std::pair<std::string, std::string>>& env = {}, bool events = false);

// The lines of `text`, without their line feeds (a last piece without one is kept).
std::vector<std::string> linesOf(const std::string& text);

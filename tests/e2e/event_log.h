// What a test has received of a daemon's events (the read end of the pipe it gave the daemon as
// TZO_EVENTS_FD): bytes in as they arrive, complete lines parsed, and a lookup by tag, name and
// fields, so that a test waits on "overlay created with key vitrd.main" and not on a wording.
// The test's process harness owns the descriptor and its deadlines and feeds the bytes here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "log_event.h"

using namespace tzo;

struct EventLog {
  std::string pending;           // bytes of a line not complete yet
  std::vector<JVal> events;      // every complete event so far, in order
  std::vector<std::string> bad;  // lines that are not one JSON object with "tag" and "event"
};

void addEventBytes(EventLog& log, std::string_view bytes);

// True when `e` has this tag and name and every wanted field, of the same kind and value (a
// number wanted as an integer matches the same number written as a real).
bool eventMatches(const JVal& e, std::string_view tag, std::string_view name,
                  std::initializer_list<tzo::logging::Field> want = {});

// The index of the first matching event at or after `from`, or -1.
int findEvent(const EventLog& log, std::string_view tag, std::string_view name,
              std::initializer_list<tzo::logging::Field> want = {}, size_t from = 0);

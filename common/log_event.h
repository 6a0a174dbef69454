// Named events: a machine-readable line for each thing a test may wait on (an overlay created, a
// spec refused, a geometry label changed), so that tests match a tag, a name and fields rather
// than the wording of the printed line. Off unless the process is started with TZO_EVENTS_FD=N,
// N an inherited descriptor open for writing (3 or above: a pipe the test reads, or a file the
// shell opened: `TZO_EVENTS_FD=3 vitrd 3>>events.jsonl`). The daemon opens no path of its own for
// them, so it never has to trust a directory or a link. Each event is one JSON object on one line:
//   {"tag": "overlay", "event": "created", "key": "vitrd.main"}
// written by one write() under a lock, so lines of two threads never mix. Writes block as the
// standard output does; a failed write turns the events off with one line on standard error. The
// daemons ignore SIGPIPE, so a reader that went away ends only the events.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tzo::logging {

// One field of an event: a name and a text or a number. Texts are written as JSON strings
// (escaped, always valid UTF-8); a number that is not finite is written as null.
struct Field {
  enum class Kind : uint8_t { text, integer, real, boolean };
  Field(const char* name, std::string_view v) : name(name), kind(Kind::text), text(v) {}
  Field(const char* name, const char* v) : name(name), kind(Kind::text), text(v) {}
  Field(const char* name, const std::string& v) : name(name), kind(Kind::text), text(v) {}
  Field(const char* name, bool v) : name(name), kind(Kind::boolean), integer(v) {}
  Field(const char* name, int v) : name(name), kind(Kind::integer), integer(v) {}
  Field(const char* name, long v) : name(name), kind(Kind::integer), integer(v) {}
  Field(const char* name, long long v) : name(name), kind(Kind::integer), integer(v) {}
  Field(const char* name, unsigned v) : name(name), kind(Kind::integer), integer(v) {}
  Field(const char* name, unsigned long v) : Field(name, static_cast<unsigned long long>(v)) {}
  // Counts beyond the signed range (none in practice) are written as reals rather than wrapped.
  Field(const char* name, unsigned long long v)
      : name(name), kind(v > uint64_t(INT64_MAX) ? Kind::real : Kind::integer), integer(int64_t(v & INT64_MAX)),
        real(double(v)) {}
  Field(const char* name, double v) : name(name), kind(Kind::real), real(v) {}
  const char* name;
  Kind kind;
  std::string_view text;
  int64_t integer = 0;
  double real = 0;
};

// The line an event is written as, without its line feed.
std::string eventLine(std::string_view tag, std::string_view event, std::initializer_list<Field> fields);

// Writes the event when events are on (read from TZO_EVENTS_FD at the first event unless set
// before); costs one check when they are off.
void event(std::string_view tag, std::string_view name, std::initializer_list<Field> fields = {});

// The descriptor TZO_EVENTS_FD names, or -1 with the reason in `why` (empty when it is unset).
int eventFdFrom(const char* value, std::string& why);

// Sends events to `fd` (-1: off). The descriptor stays the caller's.
void setEventFd(int fd);

}  // namespace tzo::logging

// The daemons' log lines: each printed line carries a tag (the subsystem, "overlay", "spec") and a
// level as metadata. Neither is printed: a line's text is exactly the formatted text, one line per
// call, because other programs and people read those texts. The tag and level choose what
// TZO_LOG=... hides; the tag with the format keys the once-per-site memory. Lines are whole even
// when two threads print at once (the camera thread does). Named events for tests: log_event.h.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tzo::logging {

enum class Level : uint8_t { debug, info, warn, error };

// What TZO_LOG asks for: a comma-separated list of a level name (the lowest level printed;
// "info" when none is named) and tag names (when any are named, only their lines print). Lines of
// level error always print: a failure is never hidden. A word that names no level is a tag.
struct Filter {
  Level lowest = Level::info;
  std::vector<std::string> tags;
};
Filter parseFilter(std::string_view text);
bool passes(const Filter& f, std::string_view tag, Level level);

// The filter in force: read from TZO_LOG at the first line unless set before.
void setFilter(Filter f);

// Prints one line ("\n" is added) on standard output; sayErr on standard error (command-line
// errors and start-up failures).
__attribute__((format(printf, 3, 4))) void say(std::string_view tag, Level level, const char* fmt, ...);
__attribute__((format(printf, 3, 4))) void sayErr(std::string_view tag, Level level, const char* fmt, ...);

// A line built beforehand (the status line, a summary): printed as say would, its own line feed at
// the end, if it has one, not doubled.
void sayLine(std::string_view tag, Level level, std::string_view line);

// Once per call site for the life of the process: the first call with this tag and format text
// prints and returns true; later ones print nothing and return false. (The site is known by its
// text: two sites with the same tag and format are one.) At most kOnceSites sites are remembered;
// past that a line is printed every time rather than lost.
constexpr size_t kOnceSites = 64;
__attribute__((format(printf, 3, 4))) bool sayOnce(std::string_view tag, Level level, const char* fmt, ...);

// Once per change: kept by the record the condition belongs to (a surface, an overlay, the
// camera), so that a new record speaks afresh. `changed` is true when `value` differs from the
// one it last saw (and always at the first call or after `forget`). Only a 64-bit hash of the
// value is kept, whatever its length. Owned by one thread.
struct Change {
  uint64_t last = 0;
  bool seen = false;
};
bool changed(Change& c, std::string_view value);
bool changed(Change& c, int64_t value);
void forget(Change& c);

// Once per distinct value, for at most `limit` values: after that the site stays quiet, so a
// stream of ever-new bad values costs a bounded number of lines and bytes. Safe to share between
// threads (a static at the call site).
struct Distinct {
  explicit Distinct(size_t limit) : limit(limit) {}
  size_t limit;
  std::mutex mutex;
  std::vector<uint64_t> seen;  // hashes of the values said
};
bool firstOf(Distinct& d, std::string_view value);

// The hash the memories keep (64-bit FNV-1a).
uint64_t hashText(std::string_view text, uint64_t seed = 0xcbf29ce484222325ull);

}  // namespace tzo::logging

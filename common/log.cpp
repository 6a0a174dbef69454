#include "log.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tzo::logging {
namespace {

constexpr std::array<std::string_view, 4> kLevelNames = {"debug", "info", "warn", "error"};

struct FilterState {
  std::mutex mutex;
  std::optional<Filter> filter;  // none until set or read from TZO_LOG
};

FilterState& filterState() {
  static FilterState state;
  return state;
}

bool wanted(std::string_view tag, Level level) {
  FilterState& s = filterState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.filter) {
    const char* text = std::getenv("TZO_LOG");
    s.filter = parseFilter(text ? text : "");
  }
  return passes(*s.filter, tag, level);
}

// One whole line: the stream's lock is held from the first byte to the line feed, so a line
// printed by another thread lands before or after it, never inside it.
void vprintLine(FILE* stream, const char* fmt, va_list ap) {
  flockfile(stream);
  std::vfprintf(stream, fmt, ap);
  std::fputc('\n', stream);
  funlockfile(stream);
}

struct OnceSites {
  std::mutex mutex;
  std::array<uint64_t, kOnceSites> keys{};
  size_t count = 0;
};

// True the first time the site is met; always true once the table is full.
bool firstAtSite(std::string_view tag, const char* fmt) {
  static OnceSites sites;
  const uint64_t key = hashText(fmt, hashText(tag));
  std::lock_guard<std::mutex> lock(sites.mutex);
  const auto end = sites.keys.begin() + sites.count;
  if (std::find(sites.keys.begin(), end, key) != end) return false;
  if (sites.count < kOnceSites) sites.keys[sites.count++] = key;
  return true;
}

}  // namespace

uint64_t hashText(std::string_view text, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

Filter parseFilter(std::string_view text) {
  Filter f;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    std::string_view word = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word.empty()) continue;
    const auto level = std::find(kLevelNames.begin(), kLevelNames.end(), word);
    if (level != kLevelNames.end())
      f.lowest = Level(level - kLevelNames.begin());
    else
      f.tags.emplace_back(word);
  }
  return f;
}

bool passes(const Filter& f, std::string_view tag, Level level) {
  if (level == Level::error) return true;
  if (level < f.lowest) return false;
  return f.tags.empty() || std::find(f.tags.begin(), f.tags.end(), tag) != f.tags.end();
}

void setFilter(Filter f) {
  FilterState& s = filterState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.filter = std::move(f);
}

void say(std::string_view tag, Level level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (wanted(tag, level)) vprintLine(stdout, fmt, ap);
  va_end(ap);
}

void sayErr(std::string_view tag, Level level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (wanted(tag, level)) vprintLine(stderr, fmt, ap);
  va_end(ap);
}

void sayLine(std::string_view tag, Level level, std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  say(tag, level, "%.*s", int(line.size()), line.data());
}

bool sayOnce(std::string_view tag, Level level, const char* fmt, ...) {
  if (!firstAtSite(tag, fmt)) return false;
  va_list ap;
  va_start(ap, fmt);
  if (wanted(tag, level)) vprintLine(stdout, fmt, ap);
  va_end(ap);
  return true;
}

bool changed(Change& c, std::string_view value) {
  const uint64_t h = hashText(value);
  if (c.seen && c.last == h) return false;
  c.last = h;
  c.seen = true;
  return true;
}

bool changed(Change& c, int64_t value) {
  return changed(c, std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

void forget(Change& c) { c.seen = false; }

bool firstOf(Distinct& d, std::string_view value) {
  const uint64_t h = hashText(value);
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.seen.size() >= d.limit) return false;
  if (std::find(d.seen.begin(), d.seen.end(), h) != d.seen.end()) return false;
  d.seen.push_back(h);
  return true;
}

}  // namespace tzo::logging

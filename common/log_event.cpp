#include "log_event.h"

#include "appendf.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "appendf.h"
#include "json.h"
#include "utf8.h"

namespace tzo::logging {
namespace {

constexpr int kUnread = -2;  // TZO_EVENTS_FD not looked at yet

struct Sink {
  std::mutex mutex;              // one line at a time, and the reading of the environment
  std::atomic<int> fd{kUnread};  // -1: off
};

Sink& sink() {
  static Sink s;
  return s;
}

// The descriptor to write to, reading TZO_EVENTS_FD the first time; -1 when off.
int sinkFd(Sink& s) {
  const int fd = s.fd.load(std::memory_order_acquire);
  if (fd != kUnread) return fd;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.fd.load(std::memory_order_relaxed) == kUnread) {
    std::string why;
    const int named = eventFdFrom(std::getenv("TZO_EVENTS_FD"), why);
    if (!why.empty()) std::fprintf(stderr, "TZO_EVENTS_FD: %s; no events\n", why.c_str());
    if (named >= 0) fcntl(named, F_SETFD, FD_CLOEXEC);  // the daemons' children need none of it
    s.fd.store(named, std::memory_order_release);
  }
  return s.fd.load(std::memory_order_relaxed);
}

void appendNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);  // the shortest text that reads back as v
  out.append(buf, r.ptr);
}

void appendField(std::string& out, const Field& f) {
  out += ", ";
  out += jsonEscape(f.name);
  out += ": ";
  switch (f.kind) {
    case Field::Kind::text: out += jsonEscape(std::string(f.text)); break;
    case Field::Kind::integer: appendf(out, "%lld", static_cast<long long>(f.integer)); break;
    case Field::Kind::real: appendNumber(out, f.real); break;
    case Field::Kind::boolean: out += f.integer ? "true" : "false"; break;
  }
}

// The whole line or nothing more: false when the descriptor refuses it.
bool writeAll(int fd, const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::string eventLine(std::string_view tag, std::string_view event, std::initializer_list<Field> fields) {
  // Appended piece by piece: GCC 12 at -O3 warns of overlapping copies in a chain of operator+.
  std::string out = "{\"tag\": ";
  out += jsonEscape(std::string(tag));
  out += ", \"event\": ";
  out += jsonEscape(std::string(event));
  for (const Field& f : fields) appendField(out, f);
  out += '}';
  return out;
}

void event(std::string_view tag, std::string_view name, std::initializer_list<Field> fields) {
  Sink& s = sink();
  if (sinkFd(s) < 0) return;
  std::string line = eventLine(tag, name, fields);
  line += '\n';
  std::lock_guard<std::mutex> lock(s.mutex);
  const int fd = s.fd.load(std::memory_order_relaxed);
  if (fd < 0 || writeAll(fd, line)) return;
  std::fprintf(stderr, "events: write to descriptor %d failed: %s; no more events\n", fd, std::strerror(errno));
  s.fd.store(-1, std::memory_order_release);
}

int eventFdFrom(const char* value, std::string& why) {
  why.clear();
  if (!value || !*value) return -1;
  int fd = -1;
  const char* end = value + std::strlen(value);
  const auto r = std::from_chars(value, end, fd);
  if (r.ec != std::errc() || r.ptr != end || fd < 0) {
    appendf(why, "\"%s\" is not a descriptor number", logSafe(value).c_str());
    return -1;
  }
  if (fd <= 2) {
    appendf(why, "descriptor %d is a standard stream", fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) {
    appendf(why, "descriptor %d is not open", fd);
    return -1;
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {
    appendf(why, "descriptor %d is not open for writing", fd);
    return -1;
  }
  return fd;
}

void setEventFd(int fd) {
  Sink& s = sink();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fd.store(fd < 0 ? -1 : fd, std::memory_order_release);
}

}  // namespace tzo::logging

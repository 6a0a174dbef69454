#include "spec_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include "paths.h"

namespace {

constexpr uint64_t kSec = 1000000000ull;

// The writer replaces the file (created or moved in) or rewrites it (closed after writing); the
// directory itself may be moved away or deleted, which ends the watch.
constexpr uint32_t kWatchMask = IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when an event named `name` or events were lost; a watch that ended is forgotten.
bool drain(SpecWatch& w, const std::string& name) {
  bool named = false;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    ssize_t n = read(w.fd, buf, sizeof buf);
    if (n <= 0) break;
    for (size_t at = 0; at + sizeof(inotify_event) <= size_t(n);) {
      const inotify_event* ev = reinterpret_cast<const inotify_event*>(buf + at);
      at += sizeof(inotify_event) + ev->len;
      if (at > size_t(n)) break;
      if ((ev->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) && ev->wd == w.wd) {
        if (ev->mask & IN_MOVE_SELF) inotify_rm_watch(w.fd, ev->wd);
        w.wd = -1;
        named = true;
      }
      if (ev->mask & IN_Q_OVERFLOW) named = true;
      if (ev->len > 0 && name == ev->name) named = true;  // the kernel pads the name with NULs
    }
  }
  return named;
}

}  // namespace

bool specDue(SpecWatch& w, const std::string& path, uint64_t now) {
  if (w.fd < 0 && w.wd == -1) w.fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  bool due = w.fd < 0 || drain(w, baseName(path)) || w.named;
  w.named = false;
  if (w.fd >= 0 && w.wd < 0) {
    w.wd = inotify_add_watch(w.fd, dirname(path).c_str(), kWatchMask);
    due = true;
  }
  if (now - w.lastCheckNs >= kSpecCheckEveryNs) due = true;
  if (due) w.lastCheckNs = now;
  return due;
}

void waitOnSpec(SpecWatch& w, const std::string& path, uint64_t ns) {
  timespec ts = {time_t(ns / kSec), long(ns % kSec)};
  if (w.fd < 0 || w.wd < 0) {
    nanosleep(&ts, nullptr);
    return;
  }
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const uint64_t end = uint64_t(start.tv_sec) * kSec + uint64_t(start.tv_nsec) + ns;
  const std::string name = baseName(path);
  for (;;) {
    pollfd p{w.fd, POLLIN, 0};
    if (ppoll(&p, 1, &ts, nullptr) <= 0) return;  // the time is up, or a signal
    if (drain(w, name) || w.wd < 0) {
      w.named = true;
      return;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t at = uint64_t(now.tv_sec) * kSec + uint64_t(now.tv_nsec);
    if (at >= end) return;
    ts = {time_t((end - at) / kSec), long((end - at) % kSec)};
  }
}

void closeSpecWatch(SpecWatch& w) {
  if (w.fd >= 0) close(w.fd);
  w.fd = -1;
  w.wd = -1;
}

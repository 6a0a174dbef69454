#include "steps/watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "dir_events.h"
#include "json.h"
#include "log.h"
#include "log_event.h"
#include "outside_file.h"
#include "paths.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kWatchRetryNs = 2000000000ull;
constexpr uint64_t kCheckEveryNs = 100000000ull;

// The writer replaces the file (created or moved in) or rewrites it (closed after writing); the
// directory itself may be moved away or deleted, which ends the watch.
constexpr uint32_t kWatchMask = IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;

}  // namespace

std::string specFileName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void watchSpec(SpecWatch& w, const std::string& specPath) {
  if (w.watchFd < 0) {
    w.watchFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (w.watchFd < 0) return;  // the 100 ms check still finds every change
  }
  if (w.watchId >= 0) return;
  w.watchId = inotify_add_watch(w.watchFd, dirname(specPath).c_str(), kWatchMask);
  w.watchRetryNs = monoNowNs() + kWatchRetryNs;
}

bool drainSpecEvents(SpecWatch& w, const std::string& specPath) {
  if (w.watchFd < 0) return false;
  // A watch that is gone (directory moved or deleted) is added again on the path.
  const DirEvents e = drainDirEvents(w.watchFd, w.watchId, specFileName(specPath));
  if (e.watchGone) w.watchId = -1;
  return e.named;
}

bool readChangedSpec(const std::string& path, FileIdentity& seen, logging::Change& refusalSaid, Spec& out) {
  OutsideFile f;
  const OutsideRead r = readOutsideFile(path, kSpecMaxBytes, f, &seen);
  // A missing file is silent: the client may not have written one yet.
  if (r == OutsideRead::Missing || r == OutsideRead::Unchanged) return false;
  Spec s;
  std::string error = f.error;
  if (r == OutsideRead::Read && parseSpec(f.bytes, s, error)) {
    logging::forget(refusalSaid);
    seen = f.id;
    out = std::move(s);
    return true;
  }
  // Refused: the previous spec stays. A refused file is not read again until it changes (a large
  // one would otherwise be read and parsed ten times a second), and its message is printed once.
  if (logging::changed(refusalSaid, error)) {
    logging::say("spec", logging::Level::warn, "%s: %s (keeping the previous spec)", path.c_str(), error.c_str());
    logging::event("spec", "refused", {{"path", path}, {"error", error}});
  }
  if (r == OutsideRead::Read) seen = f.id;
  return false;
}

bool checkSpec(SpecWatch& w, const std::string& path, Spec& out) {
  return readChangedSpec(path, w.seen, w.refusalSaid, out);
}

bool followSpecFile(SpecWatch& w, const std::string& path, uint64_t now, uint64_t& lastCheckNs, Spec& out) {
  if (w.watchId < 0 && now >= w.watchRetryNs) watchSpec(w, path);
  bool named = drainSpecEvents(w, path);
  if (!named && now - lastCheckNs <= kCheckEveryNs) return false;
  lastCheckNs = now;
  return checkSpec(w, path, out);
}

}  // namespace tzo::vitrd

/*
 * Empties the queue batch by batch and folds all its events into two flags, however many there
 * were.
 */
#include "dir_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>

namespace tzo {

DirEvents drainDirEvents(int fd, int watchId, const std::string& fileName) {
  DirEvents found;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (size_t at = 0; at + sizeof(inotify_event) <= size_t(n);) {
      const inotify_event* ev = reinterpret_cast<const inotify_event*>(buf + at);
      // Records vary in length: the fixed part plus `len` bytes of padded name, so a 16-byte name
      // moves `at` by 32.
      at += sizeof(inotify_event) + ev->len;
      if (at > size_t(n)) break;
      if ((ev->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) && ev->wd == watchId) {
        // After a move the watch would still follow the directory at its new place.
        if (ev->mask & IN_MOVE_SELF) inotify_rm_watch(fd, ev->wd);
        found.watchGone = true;
      }
      if (ev->mask & IN_Q_OVERFLOW) found.named = true;
      if (ev->len > 0 && fileName == ev->name) found.named = true;  // the kernel pads the name with NULs
    }
  }
  return found;
}

}  // namespace tzo

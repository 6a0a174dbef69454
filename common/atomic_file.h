// Files written for other processes are replaced whole: written to path + ".tmp", then renamed over
// path, so a reader sees the old file or the new one, never a part.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace tzo {

// Why whatever stands at `path` must not be replaced by a rename: empty when nothing is there or
// it is a regular file (or a symbolic link, which the rename replaces without touching what it
// names); otherwise e.g. "is a FIFO, not a regular file". A rename over a device node, a FIFO, a
// socket or a directory would remove it for good, and its owner would never know.
std::string replaceRefusal(const std::string& path);

// Writes the parts one after another. False, with the temporary file removed and the old file left
// as it was, when the target or the temporary is not a regular file (replaceRefusal), the temporary
// cannot be created, a write falls short (a full tmpfs) or the close or the rename fails; the
// reason then goes to `error` when given. Prints nothing. The temporary is created exclusively
// (a regular file left under its name is unlinked first, never written; a link there is refused) with `mode`:
// 0600 for what only the daemon's user may read.
bool writeAtomic(const std::string& path, std::initializer_list<std::string_view> parts,
                 std::string* error = nullptr, mode_t mode = 0644);
inline bool writeAtomic(const std::string& path, std::string_view text, std::string* error = nullptr,
                        mode_t mode = 0644) {
  return writeAtomic(path, {text}, error, mode);
}

}  // namespace tzo

// Files written for other processes are replaced whole: written to path + ".tmp", then renamed over
// path, so a reader sees the old file or the new one, never a part.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Why whatever stands at `path` must not be replaced by a rename: empty when nothing is there or
// it is a regular file (or a symbolic link, which the rename replaces without touching what it
// names); otherwise e.g. "is a FIFO, not a regular file". A rename over a device node, a FIFO, a
// socket or a directory would remove it for good, and its owner would never know.
std::string replaceRefusal(const std::string& path);

// Writes the parts one after another. False, with the temporary file removed and the old file left
// as it was, when the target or the temporary is not a regular file (replaceRefusal), the temporary
// cannot be created, a write falls short (a full tmpfs) or the close or the rename fails; the
// reason then goes to `error` when given. Prints nothing.
bool writeAtomic(const std::string& path, std::initializer_list<std::string_view> parts,
                 std::string* error = nullptr);
inline bool writeAtomic(const std::string& path, std::string_view text, std::string* error = nullptr) {
  return writeAtomic(path, {text}, error);
}

// Files written for other processes are replaced whole: written to path + ".tmp", then renamed over
// path, so a reader sees the old file or the new one, never a part.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Writes the parts one after another. False, with the temporary file removed and the old file left
// as it was, when the temporary cannot be created, a write falls short (a full tmpfs) or the close
// or the rename fails. Prints nothing.
bool writeAtomic(const std::string& path, std::initializer_list<std::string_view> parts);
inline bool writeAtomic(const std::string& path, std::string_view text) { return writeAtomic(path, {text}); }

// printf-style formatting appended to a string: pieces are formatted into a 1024-byte buffer, and a
// piece that does not fit (a long escaped name) is formatted again at its full length.
#pragma once

#include <string>

namespace tzo {

__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* fmt, ...);

}  // namespace tzo

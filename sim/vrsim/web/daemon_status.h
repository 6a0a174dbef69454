// A daemon's status file as one line for people: its top-level numbers, booleans and short
// strings as name=value, in the file's own order, so that any daemon's file reads the same way.
#pragma once

#include <string>

namespace vrsim {

constexpr size_t kMaxStatusLine = 400;

// "name=value ..." (numbers as written, strings unquoted, objects and arrays left out), cut at
// kMaxStatusLine bytes; "unreadable: ..." for a file that is not one JSON object.
std::string statusLineOf(const std::string& text);

}  // namespace vrsim

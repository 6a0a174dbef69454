// UTF-8 checks for the text the daemons pass on: names and keys come from other processes' files
// and may hold any bytes, while JSON readers refuse a document with one invalid sequence and a log
// reader takes a line feed in a name for the end of a line.
#pragma once

#include <cstddef>
#include <string>

namespace tzo {

// The length (1 to 4) of the well-formed UTF-8 sequence starting at byte `at` of `s`; 0 when the
// bytes there are not one: a stray continuation byte, a truncated sequence, an overlong form, a
// surrogate half (U+D800..U+DFFF) or a code point beyond U+10FFFF.
size_t utf8SequenceLength(const std::string& s, size_t at);

// True when the whole of `s` is well-formed UTF-8.
bool isWellFormedUtf8(const std::string& s);

// `s` made safe for one log line: a backslash, every byte below 0x20, DEL and every byte that does
// not start a well-formed UTF-8 sequence is written as \xNN (a backslash as \\); well-formed
// characters pass unchanged, so an ordinary name reads as itself and no name can start a new line.
std::string logSafe(const std::string& s);

}  // namespace tzo

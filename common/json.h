// The JSON toolkit both daemons compile in: a tree value, a lenient recursive-descent reader for a
// whole document held in memory, lookups, string escaping for writers, and a whole-file reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pose.h"

namespace tzo {

struct JVal {
  enum Kind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

  Kind kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JVal> items;
  // Byte-wise ordered: iteration visits keys sorted, not in document order.
  std::map<std::string, JVal> members;

  // The member `key` of an object, whatever its kind; null otherwise.
  const JVal* get(const std::string& key) const;
  // The member's number when it is a Number (finite or not); `fallback` otherwise.
  double num(const std::string& key, double fallback) const;
};

struct JParser {
  const std::string& text;
  size_t pos = 0;

  explicit JParser(const std::string& t) : text(t) {}

  // Reads one value at `pos` (leading whitespace allowed). The root has depth 0; more than 64
  // levels fail. On false `out` may hold a partial value and `pos` stays where reading stopped.
  bool value(JVal& out, int depth);
  // Reads a string literal starting at the quote at `pos`, appending its unescaped bytes.
  bool string(std::string& out);

  void skipSpace();
};

// The whole-document rule of both spec readers: one value, then only whitespace. On refusal
// `error` is "JSON error at byte N" or "trailing data at byte N" and `root` must be discarded.
bool readDocument(const std::string& text, JVal& root, std::string& error);

// A number narrowed to single precision without relying on the out-of-range conversion: beyond the
// float range the result is the infinity of the value's sign; NaN stays NaN.
float toFloat(double d);

// True exactly for an array of three numbers of finite magnitude; each is narrowed with toFloat.
// `out` is untouched on false.
bool readVec3(const JVal* v, v3& out);

// The bytes as a complete JSON string literal, quotes included, and always valid UTF-8: quotes,
// backslashes and bytes below 0x20 are escaped, well-formed UTF-8 passes unchanged, and each byte
// that starts no well-formed sequence (see utf8.h) becomes U+FFFD.
std::string jsonEscape(const std::string& s);

// Reads a whole file in binary mode; false when it cannot be opened or read.
bool readFile(const std::string& path, std::string& out);

}  // namespace tzo

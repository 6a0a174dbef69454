/*
 * Classifies byte sequences as UTF-8, and builds the whole-string check and the log escaping on
 * that one test. Both callers advance by the length it returns and treat 0 as a bad byte.
 */
#include "utf8.h"

#include <cstdio>

namespace tzo {

size_t utf8SequenceLength(const std::string& s, size_t at) {
  const size_t left = s.size() - at;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const auto cont = [&](size_t i) { return i < left && (byte(i) & 0xC0) == 0x80; };
  if (at >= s.size()) return 0;
  const unsigned char b = byte(0);
  if (b < 0x80) return 1;
  // The second byte's range excludes overlong forms (E0, F0), surrogates (ED) and code points
  // beyond U+10FFFF (F4); C0, C1 and F5..FF never start a sequence.
  unsigned char lo = 0x80, hi = 0xBF;
  size_t n = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first so that byte(1) stays within the string. For E0 80 80, lo is A0,
  // so the overlong form gives 0.
  if (left < n || byte(1) < lo || byte(1) > hi) return 0;
  for (size_t i = 2; i < n; i++)
    if (!cont(i)) return 0;
  return n;
}

bool isWellFormedUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string logSafe(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Backslash and control characters are valid single bytes, so they are forced to 0 to reach
    // the escapes.
    const size_t n = c == '\\' || c < 0x20 || c == 0x7F ? 0 : utf8SequenceLength(s, i);
    if (n > 0) {
      out.append(s, i, n);
      i += n;
      continue;
    }
    if (c == '\\') {
      out += "\\\\";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
    // One byte is consumed per escape: C3 0A becomes \xc3\x0a.
    i++;
  }
  return out;
}

}  // namespace tzo

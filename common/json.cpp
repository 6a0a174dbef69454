#include "json.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utf8.h"

namespace tzo {

namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// `pos` must not exceed the text size, or the unsigned subtraction would wrap; value() has checked
// this before calling.
bool matchLiteral(const std::string& text, size_t pos, const char* lit, size_t n) {
  return text.size() - pos >= n && std::memcmp(text.data() + pos, lit, n) == 0;
}

// Four hexadecimal digits never exceed 0xFFFF, so three bytes are the most an escape produces
// (surrogate halves included: they are not combined, and jsonEscape writes them as U+FFFD).
void appendUtf8(std::string& out, unsigned c) {
  // For example 0xE9 takes the two-byte form: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void JParser::skipSpace() {
  while (pos < text.size() && isSpace(static_cast<unsigned char>(text[pos]))) pos++;
}

// Moves along the text run by run, stopping only at quotes and backslashes. Control bytes such as
// a raw newline are accepted as plain text.
bool JParser::string(std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  pos++;
  const size_t n = text.size();
  while (pos < n) {
    // Copy the run of plain bytes up to the next quote or backslash in one go.
    size_t run = pos;
    while (run < n && text[run] != '"' && text[run] != '\\') run++;
    out.append(text, pos, run - pos);
    pos = run;
    if (pos >= n) return false;
    if (text[pos] == '"') {
      pos++;
      return true;
    }
    // Backslash.
    if (pos + 1 >= n) {
      pos++;
      return false;
    }
    char e = text[pos + 1];
    pos += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // Checked up front so that the four reads below stay inside the text.
        if (n - pos < 4) return false;
        // Reading stops at the first non-hex byte, but all four bytes are consumed.
        unsigned code = 0;
        for (int i = 0; i < 4; i++) {
          int d = hexDigit(static_cast<unsigned char>(text[pos + i]));
          if (d < 0) break;
          code = code * 16 + unsigned(d);
        }
        pos += 4;
        appendUtf8(out, code);
        break;
      }
      default:
        // Steps back onto the unknown escape letter, so the reported offset names that byte.
        pos -= 1;
        return false;
    }
  }
  return false;
}

bool JParser::value(JVal& out, int depth) {
  // Bounds the recursion, so a deeply nested document is refused instead of exhausting the stack.
  if (depth > 64) return false;
  skipSpace();
  if (pos >= text.size()) return false;
  const char c = text[pos];
  if (c == '{') {
    out.kind = JVal::Object;
    pos++;
    skipSpace();
    // The empty object is handled before the loop, because inside it a key is required: a trailing
    // comma as in {"a":1,} is therefore refused.
    if (pos < text.size() && text[pos] == '}') {
      pos++;
      return true;
    }
    for (;;) {
      skipSpace();
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (pos >= text.size() || text[pos] != ':') return false;
      pos++;
      JVal member;
      if (!value(member, depth + 1)) return false;
      // With a repeated key the last value wins.
      out.members.insert_or_assign(std::move(key), std::move(member));
      skipSpace();
      if (pos >= text.size()) return false;
      if (text[pos] == ',') {
        pos++;
        continue;
      }
      if (text[pos] == '}') {
        pos++;
        return true;
      }
      return false;
    }
  }
  if (c == '[') {
    out.kind = JVal::Array;
    pos++;
    skipSpace();
    if (pos < text.size() && text[pos] == ']') {
      pos++;
      return true;
    }
    for (;;) {
      // The element is parsed in place. Recursion adds only to that element's own containers, so
      // the reference stays valid.
      out.items.emplace_back();
      if (!value(out.items.back(), depth + 1)) return false;
      skipSpace();
      if (pos >= text.size()) return false;
      if (text[pos] == ',') {
        pos++;
        continue;
      }
      if (text[pos] == ']') {
        pos++;
        return true;
      }
      return false;
    }
  }
  if (c == '"') {
    out.kind = JVal::String;
    // string() appends, so `out` must arrive with empty text.
    return string(out.text);
  }
  // What follows the word is not examined here: "truex" yields true, and the caller then refuses
  // the x.
  if (matchLiteral(text, pos, "true", 4)) {
    out.kind = JVal::Bool;
    out.boolean = true;
    pos += 4;
    return true;
  }
  if (matchLiteral(text, pos, "false", 5)) {
    out.kind = JVal::Bool;
    out.boolean = false;
    pos += 5;
    return true;
  }
  if (matchLiteral(text, pos, "null", 4)) {
    out.kind = JVal::Null;
    pos += 4;
    return true;
  }
  // strtod would skip further blank bytes (form feed, vertical tab) of its own; whitespace here is
  // exactly the four bytes above, so a value never starts with another byte below 0x21.
  if (static_cast<unsigned char>(c) < 0x21) return false;
  const char* start = text.c_str() + pos;
  char* end = nullptr;
  // strtod decides what a number is, which is wider than JSON: "+1", ".5", "0x10" and "inf" are
  // accepted as well. An overflowing 1e999 becomes infinity.
  double d = std::strtod(start, &end);
  if (end == start) return false;
  out.kind = JVal::Number;
  out.number = d;
  pos += size_t(end - start);
  return true;
}

bool readDocument(const std::string& text, JVal& root, std::string& error) {
  JParser p(text);
  if (!p.value(root, 0)) {
    error = "JSON error at byte " + std::to_string(p.pos);
    return false;
  }
  // Trailing whitespace is skipped first, so that only other leftover bytes count as trailing
  // data.
  p.skipSpace();
  if (p.pos < text.size()) {
    error = "trailing data at byte " + std::to_string(p.pos);
    return false;
  }
  return true;
}

// The pointer leads into this tree and is valid only while the tree lives and the member is not
// removed.
const JVal* JVal::get(const std::string& key) const {
  if (kind != Object) return nullptr;
  auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

double JVal::num(const std::string& key, double fallback) const {
  const JVal* v = get(key);
  return v && v->kind == Number ? v->number : fallback;
}

// Converting an out-of-range double is undefined in C++, so 1e39 is turned into infinity by hand.
// NaN fails both comparisons and reaches the plain conversion.
float toFloat(double d) {
  if (d > FLT_MAX) return INFINITY;
  if (d < -FLT_MAX) return -INFINITY;
  return float(d);
}

bool readVec3(const JVal* v, v3& out) {
  if (!v || v->kind != JVal::Array || v->items.size() != 3) return false;
  // The negated comparison also rejects NaN, for which every comparison is false. The test is on
  // the double, so 1e39 passes and is narrowed to infinity.
  for (const JVal& e : v->items)
    if (e.kind != JVal::Number || !(std::fabs(e.number) <= DBL_MAX)) return false;
  out = {toFloat(v->items[0].number), toFloat(v->items[1].number), toFloat(v->items[2].number)};
  return true;
}

// Bytes from 0x80 up go through the UTF-8 check; below that, only quote, backslash and control
// bytes change. 0x7F is copied as it is.
std::string jsonEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t n = utf8SequenceLength(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for each byte that starts no well-formed sequence
      } else {
        out.append(s, i, n);
        // The loop adds the remaining one: a three-byte sequence moves `i` by 2 here and 1 there.
        i += n - 1;
      }
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  out += '"';
  return out;
}

// When the file cannot be opened `out` keeps its old content; after a read error it holds the part
// read so far.
bool readFile(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returns 0 both at the end and on error, so the error flag tells them apart, and it must
  // be read before the stream is closed.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace tzo

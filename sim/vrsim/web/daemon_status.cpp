#include "daemon_status.h"

#include <cmath>
#include <cstdio>

#include "json.h"

using namespace tzo;

namespace vrsim {
namespace {

constexpr size_t kMaxStringValue = 60;

// Printable ASCII only: the line goes into a page and a log line, whatever the file held.
std::string printable(const std::string& s, size_t cap) {
  std::string out;
  for (char c : s) {
    if (out.size() >= cap) break;
    out += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  return out;
}

std::string valueText(const JVal& v) {
  switch (v.kind) {
    case JVal::Bool:
      return v.boolean ? "true" : "false";
    case JVal::Number: {
      if (!std::isfinite(v.number)) return "null";
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.10g", v.number);  // a wall-clock time keeps its seconds
      return buf;
    }
    case JVal::String:
      return printable(v.text, kMaxStringValue);
    case JVal::Null:
      return "null";
    default:
      return "";
  }
}

}  // namespace

std::string statusLineOf(const std::string& text) {
  JVal doc;
  std::string error;
  if (!readDocument(text, doc, error) || doc.kind != JVal::Object) return "unreadable: " + printable(error, 80);
  // The reader keeps members sorted; the file's order is found by scanning the text for each
  // top-level key at depth one.
  std::string line;
  JParser p(text);
  p.skipSpace();
  if (p.pos < text.size() && text[p.pos] == '{') p.pos++;
  for (;;) {
    p.skipSpace();
    std::string key;
    if (p.pos >= text.size() || text[p.pos] != '"' || !p.string(key)) break;
    p.skipSpace();
    if (p.pos >= text.size() || text[p.pos] != ':') break;
    p.pos++;
    JVal v;
    if (!p.value(v, 1)) break;
    std::string shown = valueText(v);
    if (!shown.empty()) {
      std::string item = line.empty() ? "" : " ";
      item.append(printable(key, kMaxStringValue)).append("=").append(shown);
      if (line.size() + item.size() > kMaxStatusLine) break;
      line += item;
    }
    p.skipSpace();
    if (p.pos >= text.size() || text[p.pos] != ',') break;
    p.pos++;
  }
  return line;
}

}  // namespace vrsim

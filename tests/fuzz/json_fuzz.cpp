// The whole-document rule on arbitrary bytes; every accepted document must survive a walk of its
// tree and re-escaping of its strings, and every escaped string must be well-formed UTF-8 that
// reads back as one string, and every string made log-safe must be one UTF-8 line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json.h"
#include "utf8.h"

using namespace tzo;

static size_t escaped(const std::string& s) {
  std::string e = jsonEscape(s);
  if (!isWellFormedUtf8(e)) std::abort();
  // A name in a log line stays on its line and is UTF-8.
  std::string l = logSafe(s);
  if (!isWellFormedUtf8(l)) std::abort();
  for (char c : l)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
  JVal back;
  std::string err;
  if (!readDocument(e, back, err) || back.kind != JVal::String) std::abort();
  return e.size();
}

static size_t walk(const JVal& v) {
  size_t n = 1;
  if (v.kind == JVal::String) n += escaped(v.text);
  for (const JVal& e : v.items) n += walk(e);
  for (const auto& [k, m] : v.members) n += walk(m) + escaped(k);
  return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  JVal root;
  std::string err;
  if (readDocument(text, root, err)) {
    walk(root);
    v3 out;
    readVec3(root.get("v"), out);
    root.num("n", 0);
  }
  return 0;
}

// The whole-document rule on arbitrary bytes; every accepted document must survive a walk of its
// tree and re-escaping of its strings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "json.h"

static size_t walk(const JVal& v) {
  size_t n = 1;
  if (v.kind == JVal::String) n += jsonEscape(v.text).size();
  for (const JVal& e : v.items) n += walk(e);
  for (const auto& [k, m] : v.members) n += walk(m) + jsonEscape(k).size();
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

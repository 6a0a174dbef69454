// A small GLSL tokenizer, enough to find uniform declarations.
#include "uniform_decls.h"

#include <vector>

namespace tzo {

namespace {

bool identStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }

// Identifiers, numbers and single punctuation characters, without comments or preprocessor lines.
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  bool lineStart = true;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      lineStart = true;
      i++;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      i++;
    } else if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string_view::npos) i = s.size();
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '#' && lineStart) {
      // A directive runs to the end of its line, continuations included.
      while (i < s.size() && !(s[i] == '\n' && s[i - 1] != '\\')) i++;
    } else {
      lineStart = false;
      size_t end = i + 1;
      if (identChar(c))
        while (end < s.size() && identChar(s[end])) end++;
      out.push_back(s.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// The names of one declaration's declarators, tokens [from, to) after its qualifiers and type: each
// comma-separated part names the last identifier outside brackets before its initialiser.
void declarators(const std::vector<std::string_view>& t, size_t from, size_t to, std::set<std::string>& names) {
  std::string_view last;
  int depth = 0;
  bool initialiser = false;
  for (size_t i = from; i <= to; i++) {
    const std::string_view k = i < to ? t[i] : std::string_view(",");
    if (k == "[" || k == "(") {
      depth++;
    } else if (k == "]" || k == ")") {
      depth--;
    } else if (depth == 0 && k == ",") {
      if (!last.empty()) names.emplace(last);
      last = {};
      initialiser = false;
    } else if (depth == 0 && k == "=") {
      initialiser = true;
    } else if (depth == 0 && !initialiser && identStart(k[0])) {
      last = k;
    }
  }
}

}  // namespace

std::set<std::string> declaredUniforms(std::string_view source) {
  const std::vector<std::string_view> t = tokens(source);
  std::set<std::string> names;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] != "uniform") continue;
    size_t end = i + 1;
    while (end < t.size() && t[end] != ";" && t[end] != "{") end++;
    if (end < t.size() && t[end] == "{") {
      // A block: its members are declarations of their own, then an optional instance name.
      size_t member = end + 1;
      for (size_t j = member; j < t.size() && t[j] != "}"; j++)
        if (t[j] == ";") {
          declarators(t, member, j, names);
          member = j + 1;
        }
      while (member < t.size() && t[member] != "}") member++;
      end = member;
      while (end < t.size() && t[end] != ";") end++;
      declarators(t, member + 1, end, names);
    } else {
      declarators(t, i + 1, end, names);
    }
    i = end;
  }
  return names;
}

std::string_view uniformBaseName(std::string_view name) { return name.substr(0, name.find_first_of("[.")); }

}  // namespace tzo

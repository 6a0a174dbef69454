/*
 * Turns one JSON value into a clamped colour. parseColor picks a reader by the value's kind, and
 * the readers fill a scratch array of four floats that reaches the caller's Color only after
 * success. Readers may therefore leave the array half written when they fail, and need not limit
 * the range themselves.
 */
#include "spec/color.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log.h"
#include "spec/read_rules.h"
#include "utf8.h"

namespace tzo::vitrd {

namespace {

struct NamedColor {
  const char* name;
  float r, g, b, a;
};

const NamedColor kNamedColors[] = {
    {"red", 255 / 255.f, 66 / 255.f, 69 / 255.f, 1},
    {"green", 48 / 255.f, 209 / 255.f, 88 / 255.f, 1},
    {"blue", 0, 145 / 255.f, 1, 1},
    {"scrim", 0, 0, 0, 0.35f},
};

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" into c (alpha stays as it is when not given).
bool readHex(const std::string& s, float c[4]) {
  // Needs a non-empty string whose first byte is '#', which readColorString has checked; "#" alone
  // gives 0 digits and is refused.
  const size_t digits = s.size() - 1;
  if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return false;
  int v[8];
  for (size_t i = 0; i < digits; i++)
    if ((v[i] = hexValue(static_cast<unsigned char>(s[i + 1]))) < 0) return false;
  if (digits <= 4) {
    // Times 17 doubles the digit: 'a' is 10, and 10 * 17 = 170 = 0xaa, so "#abc" equals "#aabbcc".
    for (size_t i = 0; i < digits; i++) c[i] = float(v[i] * 17) / 255.f;
  } else {
    for (size_t i = 0; i < digits / 2; i++) c[i] = float(v[2 * i] * 16 + v[2 * i + 1]) / 255.f;
  }
  return true;
}

bool isBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text of an rgb()/rgba() call: up to four tokens separated by blanks, commas or slashes;
// channels are 0..255 or percentages, alpha a plain fraction or a percentage.
bool readRgbCall(const std::string& s, float c[4]) {
  const size_t open = s.find('(');
  const size_t close = s.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  std::string inner = s.substr(open + 1, close - open - 1);
  for (char& ch : inner)
    if (ch == ',' || ch == '/') ch = ' ';
  int count = 0;
  size_t i = 0;
  // "rgb(255 0 0 / 50%)" becomes the tokens 255, 0, 0 and 50%, giving 1, 0, 0 and 0.5. Tokens
  // after the fourth are ignored.
  while (i < inner.size() && count < 4) {
    while (i < inner.size() && isBlank(static_cast<unsigned char>(inner[i]))) i++;
    if (i >= inner.size()) break;
    size_t end = i;
    while (end < inner.size() && !isBlank(static_cast<unsigned char>(inner[end]))) end++;
    const std::string token = inner.substr(i, end - i);
    i = end;
    // A word converts to 0: only the number's value counts, not where its conversion stopped.
    float v = std::strtof(token.c_str(), nullptr);
    // strtof accepts "inf" and "nan" and overflows to infinity, so the value has to be tested
    // after conversion.
    if (!std::isfinite(v)) return false;
    if (token.back() == '%')
      v /= 100.f;
    else if (count < 3)
      v /= 255.f;
    c[count++] = v;
  }
  // With three tokens alpha keeps the value the caller put there.
  return count >= 3;
}

// Names match exactly, case included. The "rgb" prefix covers "rgba" too, and the number of
// tokens, not the spelling, decides whether alpha is given.
bool readColorString(const std::string& s, float c[4]) {
  for (const NamedColor& n : kNamedColors) {
    if (s == n.name) {
      c[0] = n.r, c[1] = n.g, c[2] = n.b, c[3] = n.a;
      return true;
    }
  }
  if (!s.empty() && s[0] == '#') return readHex(s, c);
  if (s.compare(0, 3, "rgb") == 0) return readRgbCall(s, c);
  return false;
}

// Elements are taken as 0..1 without dividing by 255, so [255, 0, 0] becomes 1, 0, 0 only through
// the clamp in parseColor.
bool readColorArray(const JVal& v, float c[4]) {
  if (v.items.size() != 3 && v.items.size() != 4) return false;
  for (const JVal& e : v.items)
    if (e.kind != JVal::Number || !std::isfinite(e.number)) return false;
  for (size_t i = 0; i < v.items.size(); i++) c[i] = toFloat(v.items[i].number);
  return true;
}

// Each distinct bad value is reported once; after 16 reports the process stays quiet.
void warnOnce(const std::string& text) {
  // Static, so the limit is shared by all calls in the process.
  static logging::Distinct reported(16);
  if (!logging::firstOf(reported, text)) return;
  logging::say("spec", logging::Level::warn, "spec: unparsable colour %s ignored", logSafe(text).c_str());
}

}  // namespace

bool parseColor(const JVal* v, Color& out) {
  out = Color{};
  if (!v || v->kind == JVal::Null) return false;
  // Opaque black to start with, so forms without alpha come out opaque.
  float c[4] = {0, 0, 0, 1};
  bool ok = false;
  if (v->kind == JVal::Array)
    ok = readColorArray(*v, c);
  else if (v->kind == JVal::String)
    ok = readColorString(v->text, c);
  if (!ok) {
    // Only the first 60 bytes are quoted, so long strings that differ later count as the same
    // value.
    if (v->kind == JVal::String)
      warnOnce(std::string("\"").append(v->text, 0, 60).append("\""));
    else
      warnOnce(v->kind == JVal::Array ? "an array" : "a non-colour");
    return false;
  }
  float* dst[4] = {&out.r, &out.g, &out.b, &out.a};
  for (int i = 0; i < 4; i++) *dst[i] = c[i] < 0 ? 0 : c[i] > 1 ? 1 : c[i];
  out.set = true;
  return true;
}

}  // namespace tzo::vitrd

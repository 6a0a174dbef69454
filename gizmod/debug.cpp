/*
 * Follows a small text file and lets its contents decide which faces are drawn.
 */
#include "debug.h"

namespace tzo::gizmod {

namespace {

constexpr size_t kDebugCap = 4096;

}  // namespace

bool tileDrawn(const std::string& t, const std::string& name) {
  if (t == "blank" || t == "dot") return false;
  if (t.rfind("faces:", 0) == 0) return t.find(name) != std::string::npos;
  return true;
}

void pollDebug(const std::string& path, std::string& text, FileIdentity& seen) {
  OutsideFile f;
  OutsideRead r = readOutsideFile(path, kDebugCap, f, &seen);
  if (r == OutsideRead::Missing) {
    text.clear();
    seen = {};
    return;
  }
  // Any other result keeps the last text and identity in force.
  if (r != OutsideRead::Read) return;
  seen = f.id;
  size_t end = f.bytes.find_last_not_of(" \t\r\n\f\v");
  // Trimming lets "dot" and a line feed still equal "dot".
  text = end == std::string::npos ? "" : f.bytes.substr(0, end + 1);
}

}  // namespace tzo::gizmod

// The lines the library sends to vrsim's log, and the once-per-process memory behind them.
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "client.h"
#include "not_simulated.h"

namespace vrsim {
namespace {

// True the first time `name` is seen in `kind`.
bool firstTime(const char* kind, const char* name) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  std::lock_guard<std::mutex> lock(mutex);
  return seen.insert(std::string(kind) + ":" + name).second;
}

}  // namespace

void noteToRuntime(const char* text) {
  Writer w;
  w.str(text);
  std::string reply;
  if (!call(OpNote, w, reply)) std::fprintf(stderr, "openvr: %s\n", text);
}

void notSimulated(const char* method) {
  if (!firstTime("method", method)) return;
  noteToRuntime((std::string(method) + " is not simulated").c_str());
}

void noteRefusedVersion(const char* version) {
  std::string v = version ? version : "(null)";
  if (!firstTime("version", v.c_str())) return;
  noteToRuntime(("interface version " + v + " is not served").c_str());
}

}  // namespace vrsim

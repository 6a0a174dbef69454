// The lines the library sends to vrsim's log, and the memory of those already sent.
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "client.h"
#include "not_simulated.h"

namespace vrsim {
namespace {

std::mutex g_mutex;
std::set<std::string> g_sent;

}  // namespace

void forgetNotes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sent.clear();
}

void noteOnce(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_sent.insert(line).second) return;
  }
  NoteReply a;
  if (!ask(NoteRequest{line}, a)) std::fprintf(stderr, "openvr: %s\n", line.c_str());
}

void notSimulated(const char* method) { noteOnce(std::string(method) + " is not simulated"); }

void noteRefusedVersion(const char* version) {
  noteOnce("interface version " + std::string(version ? version : "(null)") + " is not served");
}

}  // namespace vrsim

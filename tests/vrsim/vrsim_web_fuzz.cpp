// Feeds arbitrary bytes to everything the web page reads from outside: the listen address, a
// request's Host, Origin and token, a control request's body, the frame number and a daemon's
// status file. Checks that nothing crashes or reads out of bounds, and that what passes keeps its
// bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "daemon_status.h"
#include "web_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrsim;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ListenAddress a;
  std::string error;
  if (parseListenAddress(text, a, error) && (a.port < 0 || a.port > 65535)) std::abort();
  hostAllowed(a, 8080, text);
  originAllowed(text, "127.0.0.1:8080");
  tokenMatches("0123456789abcdef0123456789abcdef", text);
  frameAfter(text);
  std::vector<std::string> words;
  if (parsePageCommand(text, words, error)) {
    if (words.empty() || words.size() > kMaxPageWords) std::abort();
    for (const std::string& w : words)
      if (w.size() > kMaxPageWordBytes) std::abort();
    pageCommandAllowed(words);
  }
  if (statusLineOf(text).size() > kMaxStatusLine + 100) std::abort();
  return 0;
}

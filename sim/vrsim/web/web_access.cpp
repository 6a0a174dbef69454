/*
 * Holds the checks that decide who may use the page and what they may ask of it. One part reads
 * the listening address and notes whether it is loopback, which later decides how strictly the
 * Host header is matched. Another makes the token and compares guesses with it. The rest bounds
 * what a request brings: its body length, its command words and its frame number. Nothing is
 * shared between calls, and text that does not parse is refused or, for a frame number, read as 0.
 */
#include "web_access.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cstdint>
#include <cstdio>

#include "json.h"

using namespace tzo;

namespace vrsim {
namespace {

bool parsePort(std::string_view s, int& port) {
  // Five digits at most keep the sum at 99999 or less, so the int cannot overflow before the range
  // check.
  if (s.empty() || s.size() > 5) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 65535) return false;
  port = v;
  return true;
}

bool isLoopback(const std::string& host, bool v6) {
  if (v6) {
    in6_addr a{};
    return inet_pton(AF_INET6, host.c_str(), &a) == 1 && IN6_IS_ADDR_LOOPBACK(&a);
  }
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace

bool parseListenAddress(const std::string& text, ListenAddress& out, std::string& error) {
  // Filled in locally so that `out` keeps its old value on failure. A bare port such as "8080"
  // leaves the default host and loopback flag in place.
  ListenAddress a;
  std::string_view port = text;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "wants [IPV6]:PORT";
      return false;
    }
    // In "[::1]:8080" the bracket closes at 4, so the host is the 3 characters from 1 and the port
    // starts at 6.
    a.host = text.substr(1, close - 1);
    in6_addr v6{};
    if (inet_pton(AF_INET6, a.host.c_str(), &v6) != 1) {
      error = "\"" + a.host + "\" is not an IPv6 address";
      return false;
    }
    a.loopback = isLoopback(a.host, true);
    port = std::string_view(text).substr(close + 2);
  } else if (size_t colon = text.find(':'); colon != std::string::npos) {
    a.host = text.substr(0, colon);
    if (a.host == "localhost") a.host = "127.0.0.1";
    in_addr v4{};
    if (inet_pton(AF_INET, a.host.c_str(), &v4) != 1) {
      std::string message = "\"";
      message.append(text, 0, colon).append("\" is not a numeric IPv4 address (or localhost)");
      error = std::move(message);
      return false;
    }
    a.loopback = isLoopback(a.host, false);
    port = std::string_view(text).substr(colon + 1);
  }
  if (!parsePort(port, a.port)) {
    std::string message = "\"";
    message.append(port).append("\" is not a port (0 to 65535)");
    error = std::move(message);
    return false;
  }
  out = a;
  return true;
}

std::string makeToken() {
  uint8_t bytes[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the rest is requested until all 16 are there.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  std::string token;
  char hex[3];
  for (uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

bool tokenMatches(std::string_view expected, std::string_view given) {
  // An empty expected token matches nothing, so a failed makeToken admits nobody.
  if (expected.empty() || expected.size() != given.size()) return false;
  // Differences from every byte gather here without an early exit; volatile keeps the compiler
  // from adding one.
  volatile uint8_t diff = 0;
  for (size_t i = 0; i < expected.size(); i++) diff = diff | static_cast<uint8_t>(expected[i] ^ given[i]);
  return diff == 0;
}

// `port` is passed apart from `listen` because listen.port may be 0, when the kernel picks the
// real one.
bool hostAllowed(const ListenAddress& listen, int port, std::string_view host) {
  if (!listen.loopback) return !host.empty();
  // Each candidate is appended piece by piece: GCC 12 at -O3 warns of overlapping copies in a chain
  // of operator+ that starts from a literal.
  const auto withPort = [port](std::string name) {
    name += ':';
    name += std::to_string(port);
    return name;
  };
  // A Host header writes an IPv6 address in brackets, while listen.host holds it without: "::1" on
  // 8080 becomes "[::1]:8080".
  const bool v6 = listen.host.find(':') != std::string::npos;
  std::string own;
  if (v6) own += '[';
  own += listen.host;
  if (v6) own += ']';
  if (host == withPort(own)) return true;
  // The machine's loopback names lead only to the standard addresses; another 127.x address bound
  // on purpose is reached by its own name alone.
  if (!v6 && listen.host != "127.0.0.1") return false;
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
    if (host == withPort(name)) return true;
  return false;
}

bool originAllowed(std::string_view origin, std::string_view host) {
  return origin.empty() || origin == "http://" + std::string(host);
}

// A list of what is permitted: a command not named here falls through to false, so a new one stays
// closed to the page until added.
bool pageCommandAllowed(const std::vector<std::string>& a) {
  if (a.empty()) return false;
  const std::string& c = a[0];
  if (c == "state" || c == "overlays") return a.size() == 1;
  if (c == "focus" || c == "focus-at") return a.size() <= 4;  // their own checks see to the rest
  if (c == "dashboard" || c == "head" || c == "stick") return true;  // their own checks see to the rest
  if (c == "steam") return a.size() == 3 && (a[2] == "--show" || a[2] == "--hide");
  if (c == "camera") {
    // A bare "camera" has no options to check and passes as a read.
    for (size_t i = 1; i < a.size(); i++)
      if (a[i] != "--normal" && a[i] != "--absent" && a[i] != "--present" && a[i] != "--black" && a[i] != "--stall")
        return false;
    return true;
  }
  return false;
}

bool parsePageCommand(const std::string& body, std::vector<std::string>& args, std::string& error) {
  JVal v;
  // Cleared first, and again on a bad word, so a failed call never leaves part of a command in
  // `args`.
  args.clear();
  if (!readDocument(body, v, error)) return false;
  if (v.kind != JVal::Array || v.items.empty() || v.items.size() > kMaxPageWords) {
    error = "wants an array of 1 to " + std::to_string(kMaxPageWords) + " strings";
    return false;
  }
  for (const JVal& item : v.items) {
    if (item.kind != JVal::String || item.text.size() > kMaxPageWordBytes) {
      error = "every word must be a string of at most " + std::to_string(kMaxPageWordBytes) + " bytes";
      args.clear();
      return false;
    }
    if (item.text.find('\0') != std::string::npos) {
      error = "a word holds a NUL byte";
      args.clear();
      return false;
    }
    args.push_back(item.text);
  }
  return true;
}

bool bodyLengthAllowed(std::string_view contentLength, size_t limit) {
  // Nineteen digits stay below 2^64, so a 64-bit sum cannot wrap round to a small length that
  // would pass the limit. A missing length is refused.
  if (contentLength.empty() || contentLength.size() > 19) return false;
  size_t v = 0;
  for (char c : contentLength) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  return v <= limit;
}

uint64_t frameAfter(const std::string& text) {
  // The same 19-digit bound as for body lengths; one stray character, as in "12x", makes the whole
  // number 0.
  if (text.empty() || text.size() > 19) return 0;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

}  // namespace vrsim

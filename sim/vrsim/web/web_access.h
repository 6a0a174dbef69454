// Who may use vrsim's web page: the address it listens on, the per-run token that every request
// but those for the page's own files carries, and the Host and Origin headers a browser sends. TCP
// on loopback is open to every user of the machine, while the runtime's own socket admits only its
// user, so the token guards what shows the world (the view, the state, the textures) as well as
// every change; the Host check keeps a page that rebinds its own name to 127.0.0.1 away even
// before the token is looked at, and the Origin check refuses changes posted by other sites.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrsim {

struct ListenAddress {
  std::string host = "127.0.0.1";  // numeric, as bound: an IPv4 address or an IPv6 one without brackets
  int port = 0;                    // zero lets the kernel pick a free port
  bool loopback = true;
};

// "PORT", "ADDR:PORT" or "[IPV6]:PORT" with a numeric address (or "localhost", which is
// 127.0.0.1). False with one phrase in `error` for anything else.
bool parseListenAddress(const std::string& text, ListenAddress& out, std::string& error);

// A fresh token of 32 hex digits from the kernel's random source; empty when none could be had.
std::string makeToken();

// Compares in time that depends only on the lengths, so the wrong digits of a guess cost as long as
// the right ones.
bool tokenMatches(std::string_view expected, std::string_view given);

// The Host header of a request to a server listening at `listen` on `port`. On loopback only the
// address it listens on passes, with that port, and on 127.0.0.1 or ::1 also the machine's loopback
// names; on any other address every host does (the token still guards).
bool hostAllowed(const ListenAddress& listen, int port, std::string_view host);

// The Origin header of a request that changes the world: absent (not a browser's cross-site
// request) or this very server ("http://" + the request's Host).
bool originAllowed(std::string_view origin, std::string_view host);

// The control commands the page may send, as `vrsim ctl` words: the reads state, overlays and
// camera, and dashboard, head, stick, `steam KEY --show|--hide` and the camera's
// --normal/--absent/--present/--black/--stall. Stopping, killing, fault injection and the rest
// stay with `vrsim ctl`.
bool pageCommandAllowed(const std::vector<std::string>& args);

constexpr size_t kMaxPageWords = 16;
constexpr size_t kMaxPageWordBytes = 256;

// The body of a control request: a JSON array of 1 to kMaxPageWords strings (the command's
// words), each at most kMaxPageWordBytes long. False with one phrase in `error` otherwise.
bool parsePageCommand(const std::string& body, std::vector<std::string>& args, std::string& error);

// The frame number a viewer already has, from its "after" parameter: decimal digits only, else 0
// (so a malformed number gets the latest frame).
uint64_t frameAfter(const std::string& text);

}  // namespace vrsim

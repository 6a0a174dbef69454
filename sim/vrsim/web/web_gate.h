// The page's front gate: the only thread that accepts on the page's TCP port. Any local user can
// open connections to it, so each one must earn a place before it reaches the HTTP server's
// threads: a connection that has not sent its whole request header within a short deadline is
// closed, open connections are capped, and the last place is kept for a request that carries the
// page's token, so the wearer's own page stays answered however many strangers wait. An admitted
// connection is relayed to the HTTP server over a socket only this user can reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrsim {

struct WebGate;

struct GateLimits {
  size_t waiting = 256;  // connections still sending their first header; the oldest goes first
  size_t served = 63;    // admitted connections of anyone
  size_t reserved = 1;   // further admitted connections, for token-bearing requests only
  uint64_t headerDeadlineNs = 2000000000ull;  // from accept to the header's blank line
  size_t maxHeaderBytes = 16 * 1024;
};

// A listening Unix socket in a new directory only this user may enter, for the HTTP server behind
// the gate; its path in `path`. -1 with a printed line on failure.
int listenPrivately(std::string& path);
// Removes that socket and its directory.
void removePrivateSocket(const std::string& path);

// Starts the gate's thread on `listenFd` (a listening TCP socket the gate takes over), relaying
// admitted connections to the Unix socket at `innerPath`. Null with a printed line on failure.
WebGate* startWebGate(int listenFd, const std::string& innerPath, const std::string& token,
                      const GateLimits& limits);
// Closes the port and every connection, and waits for the gate's threads.
void stopWebGate(WebGate* gate);

}  // namespace vrsim

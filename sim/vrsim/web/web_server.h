// `vrsim run --http [ADDR:]PORT`: the wearer's view and the controls on a web page. The server
// runs on threads of its own and reaches the runtime only through the web bridge (commands the
// loop carries out), so no viewer can hold up the loop's answers to the applications.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "web_access.h"

namespace vrsim {

struct Runtime;
struct WebServer;

constexpr size_t kWebThreads = 64;  // connections served at once; the gate in front admits no more

struct WebOptions {
  ListenAddress listen;
  std::vector<std::string> statusFiles;  // daemons' status files whose lines the page shows
};

// Listens and starts serving; prints "vrsim http URL" with the token, the one place it appears.
// Null (with a printed line) when it cannot listen.
WebServer* startWeb(const WebOptions& opt);
// Readable while page commands wait for the loop.
int webWakeFd(const WebServer& w);
// The loop's side: carries out waiting commands (the view's requests for the world among them);
// true when any ran.
bool serveWebCommands(Runtime& rt, WebServer& w, uint64_t nowNs);
void stopWeb(WebServer* w);

}  // namespace vrsim

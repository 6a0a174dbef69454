/*
 * Speaks HTTP/1.1 over blocking sockets to the loopback address. A test takes port and token from
 * the start-up lines, connects, sends a request as raw bytes and reads the responses. The caller
 * owns the socket and its `pending` string: bytes received beyond one response stay there and
 * begin the next, so every read on a connection needs the same string.
 */
#include "web_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

PageAddress pageAddress(const std::vector<std::string>& banner) {
  PageAddress a;
  std::smatch m;
  static const std::regex address("^vrsim http http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{32})$");
  for (const std::string& line : banner)
    if (std::regex_match(line, m, address)) {
      a.port = std::stoi(m[1]);
      a.token = m[2];
    }
  return a;
}

int connectTcp(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
  if (s >= 0) close(s);
  return -1;
}

bool sendAll(int s, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // send() may accept only part of the bytes, so `at` advances by what it took. MSG_NOSIGNAL
    // makes a closed peer an error instead of a SIGPIPE.
    ssize_t n = send(s, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// One response on a kept-alive connection: its status and body; false on a closed connection or
// after `timeoutMs` without bytes.
bool readResponse(int s, std::string& pending, int& status, std::string& body, int timeoutMs) {
  auto fill = [&] {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    return true;
  };
  size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return false;
  std::string head = pending.substr(0, end);
  pending.erase(0, end + 4);
  // In "HTTP/1.1 200 OK" the first space is at 8; atoi reads from 9 and stops at the next space,
  // giving 200.
  status = std::atoi(head.c_str() + head.find(' ') + 1);
  size_t length = 0;
  std::smatch m;
  static const std::regex contentLength("\r\ncontent-length: *([0-9]+)", std::regex::icase);
  if (std::regex_search(head, m, contentLength)) length = std::stoul(m[1]);
  while (pending.size() < length)
    if (!fill()) return false;
  body = pending.substr(0, length);
  pending.erase(0, length);
  return true;
}

std::string get(int port, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}


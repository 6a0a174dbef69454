// A raw HTTP/1.1 client for the end-to-end tests of vrsim's web page: requests exactly as a test
// writes them (repeated headers, lying lengths, silence), and responses read with deadlines.
#pragma once

#include <string>
#include <vector>

// The page's port and token from vrsim's start-up lines; port 0 when no address line is there.
struct PageAddress {
  int port = 0;
  std::string token;
};
PageAddress pageAddress(const std::vector<std::string>& banner);

// A TCP connection to 127.0.0.1:port, or -1.
int connectTcp(int port);
bool sendAll(int s, const std::string& bytes);
// One response on a kept-alive connection: its status and body; false on a closed connection or
// after `timeoutMs` without bytes.
bool readResponse(int s, std::string& pending, int& status, std::string& body, int timeoutMs);
// "GET target" with the Host header of the page's own address.
std::string get(int port, const std::string& target);

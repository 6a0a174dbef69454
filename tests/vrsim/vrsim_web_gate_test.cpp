// What the page's gate reads of a connection before it admits it: where the first header ends and
// whether it carries the token the way the HTTP server behind will read it. A request the gate
// takes for token-bearing gets the kept place, so a wrong answer here either locks the wearer out
// under load or hands the last place to a stranger.
#include <gtest/gtest.h>

#include <string>

#include "gate_request.h"

using namespace vrsim;

TEST(WebGateHeader, EndsAtTheFirstBlankLineOnly) {
  struct Case {
    const char* bytes;
    size_t end;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 27},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nPOST / HTTP/1.1\r\n\r\n", 27},  // a pipelined request stays behind
      {"GET / HTTP/1.1\nHost: a\n\n", 24},
      {"GET / HTTP/1.1\r\nHost: a\r\n", 0},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(requestHeaderEnd(c.bytes), c.end) << c.bytes;
}

TEST(WebGateHeader, CarriesTheTokenInItsHeaderOrElseItsTargetsParameter) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string header;
    bool carries;
  };
  const Case cases[] = {
      {"GET /api/status HTTP/1.1\r\nX-Vrsim-Token: " + token + "\r\n\r\n", true},
      {"GET /api/status HTTP/1.1\r\nx-vrsim-token:\t" + token + " \r\n\r\n", true},
      {"GET /frame?token=" + token + "&after=3 HTTP/1.1\r\n\r\n", true},
      {"GET /frame?after=3&token=" + token + " HTTP/1.1\r\n\r\n", true},
      // The server reads the header's copy when there is one, so a right parameter beside a wrong
      // header is refused there: the gate must not keep a place for it.
      {"GET /frame?token=" + token + " HTTP/1.1\r\nX-Vrsim-Token: wrong\r\n\r\n", false},
      {"GET /api/status HTTP/1.1\r\nX-Vrsim-Token: " + token.substr(1) + "\r\n\r\n", false},
      {"GET /frame?xtoken=" + token + " HTTP/1.1\r\n\r\n", false},
      {"GET /frame?token=" + token + "0 HTTP/1.1\r\n\r\n", false},
      {"GET /api/status HTTP/1.1\r\nX-Other: " + token + "\r\n\r\n", false},
      {"GET /api/status HTTP/1.1\r\nX-Vrsim-Token-2: " + token + "\r\n\r\n", false},
      {"GET /?token=" + token + "\r\n\r\n", false},  // no version: not a request line the server takes
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(headerCarriesToken(c.header, token), c.carries) << c.header;
}

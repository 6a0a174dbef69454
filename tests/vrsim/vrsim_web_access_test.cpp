// The web page's access rules and the parsing of what its requests carry: listen addresses, the
// token, Host and Origin, the page's commands and frame numbers, and the daemons' status lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "daemon_status.h"
#include "web_access.h"

using namespace vrsim;

TEST(WebListenAddress, TakesPortsAndNumericAddressesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
    bool loopback;
  };
  const Case cases[] = {
      {"8080", true, "127.0.0.1", 8080, true},
      {"0", true, "127.0.0.1", 0, true},
      {"65535", true, "127.0.0.1", 65535, true},
      {"127.0.0.2:80", true, "127.0.0.2", 80, true},
      {"localhost:9000", true, "127.0.0.1", 9000, true},
      {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
      {"192.168.1.4:8080", true, "192.168.1.4", 8080, false},
      {"[::1]:8080", true, "::1", 8080, true},
      {"[::]:8080", true, "::", 8080, false},
      {"", false, "", 0, false},
      {"65536", false, "", 0, false},
      {"-1", false, "", 0, false},
      {"80a", false, "", 0, false},
      {"123456", false, "", 0, false},
      {":8080", false, "", 0, false},
      {"example.com:8080", false, "", 0, false},  // no name lookups
      {"127.0.0.1:", false, "", 0, false},
      {"127.0.0.1:80:81", false, "", 0, false},
      {"[::1]8080", false, "", 0, false},
      {"[::1", false, "", 0, false},
      {"[nonsense]:80", false, "", 0, false},
      {"::1:8080", false, "", 0, false},  // IPv6 only in brackets
  };
  for (const Case& c : cases) {
    ListenAddress a;
    std::string error;
    bool ok = parseListenAddress(c.text, a, error);
    EXPECT_EQ(ok, c.ok) << c.text << ": " << error;
    // A refusal must come with a message. The address is not looked at after one, so the empty
    // host and port 0 in the refused rows are only fillers.
    if (!ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
    EXPECT_EQ(a.loopback, c.loopback) << c.text;
  }
}

TEST(WebToken, IsFreshHexAndComparedWhole) {
  std::string a = makeToken(), b = makeToken();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(tokenMatches(a, a));
  std::string wrongLast = a;
  // Swaps the last digit for a different one, so the length and the first 31 characters still
  // agree and only a comparison that reaches the end can tell the two apart.
  wrongLast.back() = wrongLast.back() == '0' ? '1' : '0';
  // Besides the wrong last digit, these are one character short, one too long, empty, and a
  // well-formed token that belongs to someone else.
  for (const std::string& given : {wrongLast, a.substr(0, 31), a + "0", std::string(), b})
    EXPECT_FALSE(tokenMatches(a, given)) << given;
  EXPECT_FALSE(tokenMatches("", "")) << "a server without a token admits nobody";
}

TEST(WebHost, LoopbackAdmitsOnlyLoopbackNamesOfItsPort) {
  // Left at its defaults, which the rows below treat as a loopback listener on 127.0.0.1. The port
  // is not taken from these structs: hostAllowed gets 8080 as its own argument.
  ListenAddress loop;
  ListenAddress wide;
  wide.host = "0.0.0.0";
  wide.loopback = false;
  // Another loopback address, bound on purpose: only its own name reaches it.
  ListenAddress other;
  other.host = "127.0.0.2";
  ListenAddress loop6;
  loop6.host = "::1";
  struct Case {
    const ListenAddress* listen;
    const char* host;
    bool ok;
  };
  const Case cases[] = {
      {&loop, "127.0.0.1:8080", true},
      {&loop, "localhost:8080", true},
      {&loop, "[::1]:8080", true},
      {&loop, "127.0.0.1:8081", false},
      {&loop, "127.0.0.1", false},
      {&loop, "attacker.example:8080", false},  // a name rebound to 127.0.0.1
      {&loop, "localhost.attacker.example:8080", false},
      {&loop, "", false},
      {&other, "127.0.0.2:8080", true},
      {&other, "127.0.0.2:8081", false},
      {&other, "127.0.0.2", false},
      {&other, "127.0.0.1:8080", false},
      {&other, "localhost:8080", false},
      {&other, "[::1]:8080", false},
      {&other, "127.0.0.3:8080", false},
      {&other, "127.0.0.20:8080", false},
      {&loop6, "[::1]:8080", true},
      {&loop6, "localhost:8080", true},
      {&loop6, "::1:8080", false},
      {&wide, "headset.lan:8080", true},
      {&wide, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hostAllowed(*c.listen, 8080, c.host), c.ok) << c.listen->host << " " << c.host;
}

TEST(WebOrigin, ChangesComeFromThisPageOrNoBrowserAtAll) {
  EXPECT_TRUE(originAllowed("", "127.0.0.1:8080"));
  EXPECT_TRUE(originAllowed("http://127.0.0.1:8080", "127.0.0.1:8080"));
  EXPECT_FALSE(originAllowed("http://localhost:8080", "127.0.0.1:8080"));
  EXPECT_FALSE(originAllowed("https://127.0.0.1:8080", "127.0.0.1:8080"));
  EXPECT_FALSE(originAllowed("null", "127.0.0.1:8080"));
  EXPECT_FALSE(originAllowed("http://evil.example", "127.0.0.1:8080"));
}

TEST(WebCommands, ThePageSteersTheWorldButCannotStopOrBreakTheRuntime) {
  using Words = std::vector<std::string>;
  // The options are checked as well as the command name: steam may hide an overlay here, but the
  // refused list has the same command with --remove and --size. Camera options may be combined, as
  // in --normal --stall.
  const Words allowed[] = {
      {"state"},
      {"overlays"},
      {"dashboard", "on"},
      {"head", "0", "1.6", "0", "10", "0", "0"},
      {"stick", "right", "0.5", "0", "--click"},
      {"steam", "valve.steam.gamepadui.main", "--hide"},
      {"camera"},
      {"camera", "--normal", "--black"},
      {"camera", "--absent"},
      {"camera", "--normal", "--stall"},
      {"camera", "--present"},
      {"camera", "--normal", "--present"},
  };
  const Words refused[] = {
      {},
      {"stop"},
      {"kill-compositor"},
      {"quit-event"},
      {"fail", "create", "KeyInUse"},
      {"vanish", "gizmod.pod"},
      {"capture", "gizmod.pod"},
      {"controller", "left", "--absent"},
      {"steam", "valve.steam.gamepadui.main", "--remove"},
      {"steam", "valve.steam.gamepadui.main", "--size", "10x10"},
      {"steam", "new.key", "--show", "--at", "0", "0", "0"},
      {"camera", "--eof"},
      {"camera", "--size", "8x8"},
      {"state", "extra"},
      {"place", "gizmod.pod"},
      {"view"},  // the view comes as frames
  };
  for (const Words& w : allowed) EXPECT_TRUE(pageCommandAllowed(w)) << (w.empty() ? "" : w[0]);
  // The empty command is one of these rows, so the message must not read w[0] before checking for
  // it.
  for (const Words& w : refused) EXPECT_FALSE(pageCommandAllowed(w)) << (w.empty() ? "(none)" : w[0] + " ...");
}

// Every camera button of the page sends a command the page may send: the buttons' faults are read
// from the page itself, as page.js builds the command from them.
TEST(WebCommands, EveryCameraButtonOfThePageIsAllowed) {
  std::ifstream in(std::string(TZO_SOURCE_DIR) + "/sim/vrsim/web/page.html");
  ASSERT_TRUE(in) << "page.html";
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string attribute = "data-fault=\"";
  std::vector<std::string> faults;
  for (size_t at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
    // Takes the text between the quotes: data-fault="--black" yields --black. Without a closing
    // quote, end would be npos and the rest of the page would pass as one fault, hence the
    // assertion.
    size_t start = at + attribute.size(), end = page.find('"', start);
    ASSERT_NE(end, std::string::npos);
    faults.push_back(page.substr(start, end - start));
  }
  // Without this check, a change in the page's markup that left the list empty would let the loop
  // below pass without testing a single button.
  for (const char* offered : {"--normal", "--absent", "--black", "--stall"})
    EXPECT_NE(std::find(faults.begin(), faults.end(), offered), faults.end()) << offered << " has a button";
  for (const std::string& fault : faults) {
    // A fault is sent after --normal, so --black goes out as camera --normal --black. The --normal
    // button adds nothing and sends the two words alone.
    std::vector<std::string> sent = {"camera", "--normal"};
    if (fault != "--normal") sent.push_back(fault);
    EXPECT_TRUE(pageCommandAllowed(sent)) << fault;
  }
}

TEST(WebCommands, BodiesAreArraysOfShortStrings) {
  struct Case {
    std::string body;
    bool ok;
    std::vector<std::string> words;
  };
  // A string of 256 characters is accepted and one of 257 refused. Spaces around the array are
  // fine, other text after it is not. The expected word with a NUL inside is built with its length
  // 3, since a plain C string would end at the a. The row of nested brackets checks that deep
  // input is refused too.
  const Case cases[] = {
      {"[\"dashboard\", \"on\"]", true, {"dashboard", "on"}},
      {" [\"state\"] ", true, {"state"}},
      {"[\"a\\u0000b\"]", true, {std::string("a\0b", 3)}},
      {"[]", false, {}},
      {"{\"args\": [\"state\"]}", false, {}},
      {"[\"state\", 1]", false, {}},
      {"[\"state\"", false, {}},
      {"[\"state\"] trailing", false, {}},
      {"", false, {}},
      {"[" + std::string(16, ' ') + "\"" + std::string(257, 'x') + "\"]", false, {}},
      {"[\"" + std::string(256, 'x') + "\"]", true, {std::string(256, 'x')}},
      {"[\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\"]", false, {}},
      {std::string(100, '[') + std::string(100, ']'), false, {}},
  };
  for (const Case& c : cases) {
    // Starts with a word already in place, so a parser that appended to the caller's list instead
    // of replacing it would fail the accepted cases.
    std::vector<std::string> words = {"left over"};
    std::string error;
    EXPECT_EQ(parsePageCommand(c.body, words, error), c.ok) << c.body.substr(0, 60);
    if (c.ok) {
      EXPECT_EQ(words, c.words) << c.body;
    } else {
      EXPECT_FALSE(error.empty()) << c.body.substr(0, 60);
    }
  }
}

TEST(WebFrames, TheFrameAViewerHasIsADecimalNumberOrNone) {
  EXPECT_EQ(frameAfter("0"), 0u);
  EXPECT_EQ(frameAfter("42"), 42u);
  // This is above the largest signed 64-bit number but fits an unsigned one, whose limit is
  // 18446744073709551615. The 20-digit value in the list below does not fit, and gives 0 instead
  // of wrapping.
  EXPECT_EQ(frameAfter("9999999999999999999"), 9999999999999999999ull);
  // Bad text gives the same 0 as a real "0", so a caller cannot tell them apart and treats both as
  // a viewer with no frame yet.
  for (const char* bad : {"", "-1", "1e3", "0x10", " 1", "1 ", "99999999999999999999", "12a"})
    EXPECT_EQ(frameAfter(bad), 0u) << bad;
}

TEST(DaemonStatusLine, TopLevelValuesInTheFilesOrder) {
  struct Case {
    std::string file;
    std::string line;
  };
  // Nested objects and arrays are left out, so surfaces and caps vanish between ok and frames.
  // Strings lose their quotes, and a control character in one becomes a question mark, which keeps
  // the result on one line. An empty object gives an empty line, while an array is valid JSON but
  // still unreadable as a status.
  const Case cases[] = {
      {"{\"seq\": 3, \"pid\": 77, \"healthy\": true, \"fps\": 59.5, \"feed\": \"live mmap\"}\n",
       "seq=3 pid=77 healthy=true fps=59.5 feed=live mmap"},
      {"{\"ok\": false, \"surfaces\": {\"a\": 1}, \"caps\": [\"x\"], \"frames\": 12}", "ok=false frames=12"},
      {"{\"updated\": 1797830877.125}", "updated=1797830877"},
      {"{\"name\": \"a\\u0007b\\nc\"}", "name=a?b?c"},
      {"{}", ""},
      {"[1, 2]", "unreadable: "},
      {"not json", "unreadable: JSON error at byte 0"},
  };
  for (const Case& c : cases) {
    std::string line = statusLineOf(c.file);
    // A row with only the prefix leaves the rest of the message open; the other rows are compared
    // whole.
    if (c.line == "unreadable: ")
      EXPECT_EQ(line.rfind("unreadable: ", 0), 0u) << line;
    else
      EXPECT_EQ(line, c.line) << c.file;
  }
  // However long the file, the line is bounded and ends at a whole item.
  std::string big = "{";
  // Builds items from k0 to k499. Written as k0=0 and so on with spaces between, they would take
  // 4279 characters.
  for (int i = 0; i < 500; i++) big += (i ? ", " : "") + std::string("\"k") + std::to_string(i) + "\": " + std::to_string(i);
  std::string line = statusLineOf(big + "}");
  EXPECT_LE(line.size(), kMaxStatusLine);
  // The longest item, such as k499=499, takes 9 characters with its space, so a line that stops at
  // a whole item still ends within 20 of the limit. A line cut much earlier would fail here.
  EXPECT_GT(line.size(), kMaxStatusLine - 20);
  EXPECT_EQ(line.substr(0, 8), "k0=0 k1=");
  EXPECT_NE(line.back(), '=');
}

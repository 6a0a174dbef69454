/*
 * Decides two things about the bytes a client has sent so far: whether the request's header is
 * complete, and whether it carries the token. The functions keep no state and look only at the
 * text passed in, so the gate can repeat the first test after each read. Once that returns
 * nonzero, the gate asks for the token only if the ordinary places are full and a reserved one is
 * free.
 */
#include "gate_request.h"

#include <algorithm>
#include <cctype>

#include "web_access.h"

namespace vrsim {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

size_t requestHeaderEnd(std::string_view bytes) {
  size_t crlf = bytes.find("\r\n\r\n"), lf = bytes.find("\n\n");
  // The earlier blank line wins. A missing one stays npos, the largest size_t, so min passes over
  // it; adding 4 or 2 to npos would wrap to a tiny offset. "GET / HTTP/1.1\r\n\r\n" gives 14 + 4 =
  // 18.
  size_t end =
      std::min(crlf == std::string_view::npos ? crlf : crlf + 4, lf == std::string_view::npos ? lf : lf + 2);
  return end == std::string_view::npos ? 0 : end;
}

bool headerCarriesToken(std::string_view header, std::string_view token) {
  size_t lineEnd = header.find('\n');
  std::string_view requestLine = header.substr(0, lineEnd);
  // The header's copy is the one the server reads when there is one.
  bool headerSeen = false, matched = false;
  // `at` rests on the newline before the line being read.
  for (size_t at = lineEnd; at != std::string_view::npos && at + 1 < header.size();) {
    size_t next = header.find('\n', at + 1);
    std::string_view line =
        header.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && sameName(line.substr(0, colon), "X-Vrsim-Token")) {
      headerSeen = true;
      matched = matched || tokenMatches(token, trimmed(line.substr(colon + 1)));
    }
    at = next;
  }
  // A token header, even a wrong one, settles the matter: the query is then ignored.
  if (headerSeen) return matched;
  size_t start = requestLine.find(' '), end = requestLine.rfind(' ');
  if (start == std::string_view::npos || end <= start) return false;
  std::string_view target = requestLine.substr(start + 1, end - start - 1);
  size_t query = target.find('?');
  // `at` stands on the '?' first, then on each '&': "/view?x=1&token=ab" yields "x=1", then
  // "token=ab".
  for (size_t at = query; at != std::string_view::npos;) {
    size_t next = target.find('&', at + 1);
    std::string_view param =
        target.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (param.substr(0, 6) == "token=" && tokenMatches(token, param.substr(6))) return true;
    at = next;
  }
  return false;
}

}  // namespace vrsim

// What the page's gate reads of a connection's first request before it admits it (web_gate.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace vrsim {

// Where the first request's header ends (just past its blank line) in what a client sent so far;
// 0 while it has not ended.
size_t requestHeaderEnd(std::string_view bytes);

// Whether a request header carries `token`: in its X-Vrsim-Token header or the target's `token`
// parameter, as the HTTP server's own check reads them.
bool headerCarriesToken(std::string_view header, std::string_view token);

}  // namespace vrsim

/*
 * Formats on the stack first, so text of up to 1023 characters takes a single pass.
 */
#include "appendf.h"

#include <cstdarg>
#include <cstdio>

namespace tzo {

void appendf(std::string& out, const char* fmt, ...) {
  char buf[1024];
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n >= int(sizeof buf)) {
    size_t at = out.size();
    // The extra byte holds the terminating NUL, which the resize below drops.
    out.resize(at + size_t(n) + 1);
    std::vsnprintf(&out[at], size_t(n) + 1, fmt, again);
    out.resize(at + size_t(n));
  } else if (n > 0) {
    out.append(buf, size_t(n));
  }
  va_end(again);
}

}  // namespace tzo

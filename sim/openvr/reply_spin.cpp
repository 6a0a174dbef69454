/*
 * Adapts the looking time to past replies: a call asks spinBudgetNs first and reports to noteReply
 * afterwards, both with the same ReplySpin.
 */
#include "reply_spin.h"

#include <algorithm>

namespace vrsim {

uint64_t spinBudgetNs(ReplySpin& s) {
  if (s.skip > 0) {
    s.skip--;
    return 0;
  }
  return std::min(kSpinCapNs, 2 * (s.caughtNs ? s.caughtNs : kSpinFirstGuessNs));
}

void noteReply(ReplySpin& s, uint64_t budgetNs, bool caught, uint64_t waitedNs) {
  if (caught) {
    // An average of 8000 and a new 4000 give 7000.
    s.caughtNs = s.caughtNs ? (3 * s.caughtNs + waitedNs) / 4 : waitedNs;
    s.misses = 0;
  } else if (budgetNs > 0) {
    s.misses = std::min(s.misses + 1, kSpinMaxBackoff);
    s.skip = (1u << s.misses) - 1;
  }
}

}  // namespace vrsim

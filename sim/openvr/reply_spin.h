// How long a call looks for its reply before it sleeps in poll. vrsim usually answers within ten
// microseconds, sooner than a sleep and its wake-up would return, so looking briefly saves both
// latency and the cost of the wake-up; but a look that misses (a slow operation, a busy or stopped
// runtime) only burns CPU. So each operation looks for about twice the time its caught replies
// took lately, at most kSpinCapNs, and after a look that missed its next calls sleep at once: 1,
// then 3, 7, ... up to 63 of them for misses in a row, until a look catches its reply again.
#pragma once

#include <cstdint>

namespace vrsim {

constexpr uint64_t kSpinCapNs = 30000;
constexpr uint64_t kSpinFirstGuessNs = 10000;
constexpr uint32_t kSpinMaxBackoff = 6;  // up to 2^6 - 1 calls without looking

struct ReplySpin {
  uint64_t caughtNs = 0;  // recent time to a reply caught while looking (an average); 0: none yet
  uint32_t misses = 0;    // looks in a row that missed
  uint32_t skip = 0;      // calls left that sleep at once
};

// How long the next call looks (0: it sleeps at once); counts down a back-off.
uint64_t spinBudgetNs(ReplySpin& s);
// What happened: the reply was caught while looking after `waitedNs`, or was not (`budgetNs` is
// what the call was given).
void noteReply(ReplySpin& s, uint64_t budgetNs, bool caught, uint64_t waitedNs);

}  // namespace vrsim

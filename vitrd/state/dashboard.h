// The dashboard as the glass follows it: whether it shows and since when, whether that has settled,
// and the single feed shots its hiding and the idle rate ask for.
#pragma once

#include <cstdint>

namespace tzo::vitrd {

struct Dashboard {
  bool visible = false;
  uint64_t changeNs = 0;  // the last change of `visible`
  bool settled = false;   // 400 ms have passed since that change
  uint64_t shotDeadlines[2] = {0, 0};  // shots due after the dashboard hid (0: none left)
  uint64_t lastShotNs = 0;             // the last idle shot asked of the feed
};

}  // namespace tzo::vitrd

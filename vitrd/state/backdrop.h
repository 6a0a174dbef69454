// Where the glass's surroundings come from, chosen once at start-up from the options: the wearer's
// (the runtime's head pose, the room map the camera paints and its file keeps, the Steam overlays'
// placements) or the test backdrop's (a fixed head, the test room painted once, a fixed window
// ahead, the dashboard counted as shown). The steps ask the backdrop, not the options.
#pragma once

#include "pose.h"
#include "state/options.h"

namespace tzo::vitrd {

// The fixed head of the test backdrop, before the --test-head offset (the room centre settles here).
inline constexpr v3 kTestHead{0, 1.1f, 0};

enum class HeadSource { Runtime, Fixed };
enum class RoomSource {
  Feed,      // the camera's integration; restored from and kept in the room map file
  TestRoom,  // the test room's pattern, painted once, never kept
};

struct Backdrop {
  HeadSource head = HeadSource::Runtime;
  Pose fixedHead;  // with HeadSource::Fixed
  RoomSource room = RoomSource::Feed;
  TestBackdrop pattern = TestBackdrop::None;  // with RoomSource::TestRoom
  bool hole = false;                          // the test room leaves the masked view unknown
  bool testWindow = false;                    // surfaces without a spec quad sit in the test window
  bool dashboardShown = false;                // the dashboard counts as visible unless --dash says
};

inline Backdrop chooseBackdrop(const Options& o) {
  Backdrop b;
  if (o.testBackdrop == TestBackdrop::None) return b;
  b.head = HeadSource::Fixed;
  b.fixedHead.t = v3{o.testHead[0], o.testHead[1] + kTestHead.y, o.testHead[2]};
  b.room = RoomSource::TestRoom;
  b.pattern = o.testBackdrop;
  b.hole = o.testHole;
  b.testWindow = true;
  b.dashboardShown = true;
  return b;
}

}  // namespace tzo::vitrd

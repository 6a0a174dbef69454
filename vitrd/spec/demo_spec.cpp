#include "spec/spec.h"

namespace tzo::vitrd {

// The main window of the Steam interface at its usual size, with three raised slabs: the header's
// back button, the tab strip and the play button.
const char* const kDemoSpec = R"J({"seq": 1, "dial": 0.5, "surfaces": [
  {"name": "main", "overlayKey": "valve.steam.gamepadui.main", "texW": 1920, "texH": 1080, "radius": 48,
   "material": "window", "visible": true,
   "slabs": [{"id": "hdr-back", "w": 210, "h": 60, "r": 30, "material": "liquid", "x": 18, "y": 6, "dz": 0.015},
             {"id": "tabs", "w": 600, "h": 64, "r": 32, "material": "liquid", "x": 900, "y": 70, "dz": 0.012},
             {"id": "play", "w": 260, "h": 72, "r": 36, "material": "liquid", "x": 120, "y": 840, "dz": 0.015}]}
]}
)J";

}  // namespace tzo::vitrd

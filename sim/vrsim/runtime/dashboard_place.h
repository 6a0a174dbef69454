// Where the dashboard shows the applications' dashboard overlays: each on the Steam client's main
// panel (a little before it, so it covers the panel while it shows, and within its height), and
// their thumbnails in a row under that panel, visible while the dashboard is open.
#pragma once

#include "runtime.h"

namespace vrsim {

// Places every dashboard overlay and thumbnail, and makes the thumbnails visible exactly while the
// dashboard is open and the compositor runs.
void placeDashboardOverlays(Runtime& rt);

}  // namespace vrsim

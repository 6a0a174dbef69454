#include "dashboard_place.h"

namespace vrsim {
namespace {

constexpr const char* kMainPanel = "valve.steam.gamepadui.main";
constexpr float kInFront = 0.02f;        // metres before the panel, toward the wearer
constexpr float kThumbnailWidth = 0.15f;  // metres, each
constexpr float kThumbnailGap = 0.05f;

}  // namespace

void placeDashboardOverlays(Runtime& rt) {
  // The panel the dashboard shows applications on: the scene's main window, else where the
  // default scene puts it.
  Overlay fallback;
  placeSteamOverlay(fallback, SteamPanel{});
  const Overlay* main = overlayByKey(rt, kMainPanel);
  if (!main || !main->steam) main = &fallback;
  Pose panel = main->placement;
  float panelHeight = overlayHeight(*main);
  bool open = rt.compositorUp && rt.world.dashboard;
  int row = 0;
  for (auto& [h, o] : rt.overlays) {
    if (o.dashboard) {
      o.relativeTo = kAbsolutePlacement;
      o.placement = panel;
      o.placement.t = panel.apply({0, 0, kInFront});
      // As wide as the panel, narrower when its picture would be taller than the panel.
      o.width = main->width;
      float height = overlayHeight(o);
      if (height > panelHeight) o.width *= panelHeight / height;
    } else if (o.thumbnailOf) {
      float x = float(row++) * (kThumbnailWidth + kThumbnailGap) - main->width / 2 + kThumbnailWidth / 2;
      o.relativeTo = kAbsolutePlacement;
      o.placement = panel;
      o.placement.t = panel.apply({x, -panelHeight / 2 - 0.1f, kInFront});
      o.width = kThumbnailWidth;
      o.visible = open;
    }
  }
}

}  // namespace vrsim

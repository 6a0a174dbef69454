// What the client stand-in writes for the interface vrsim shows: vitrd's layer spec (each Steam
// overlay that carries glass a surface, its cards slabs, its buttons plates, the focused card
// raised higher) and gizmod's device spec (the player open while the dashboard shows).
#pragma once

#include <string>
#include <vector>

namespace tzo {

// A Steam overlay as the runtime lists it.
struct SteamWindow {
  std::string key;
  int texW = 0, texH = 0;  // its texture's (or mouse scale's) pixels
  bool visible = false;
  float width = 0;  // metres
  unsigned sortOrder = 0;
};

struct InterfaceState {
  bool dashboard = false;
  int focus = 0;  // the focused card (the main window's; the other windows have none)
  std::vector<SteamWindow> windows;  // the Steam overlays that carry glass, in listing order
};

// The surface's name for a Steam overlay key: the part after "valve.steam.gamepadui.", or the whole
// key when it has another form.
std::string surfaceName(const std::string& steamKey);

// vitrd's layer spec, one line of JSON. Every window is a surface, visible while the dashboard shows
// and the window does (otherwise armed, so it comes back at once).
std::string glassSpec(const InterfaceState& s, long long seq);

// One number in printf's `format` (one conversion of a double), for the JSON and the commands.
std::string printed(const char* format, double v);

struct PlayerSpec {
  bool open = false;
  std::string hand = "right", model = "video";
  float scale = 1.375f;
};
std::string playerSpec(const PlayerSpec& p);

}  // namespace tzo

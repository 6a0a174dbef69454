// How the interface process places vitrd's glass from its status file: each surface's overlay
// where the Steam overlay it backs is shown, one sort step below it, showing the backdrop's part of
// its texture. A two-eye surface shows side by side, each eye its own copy of the rendered columns
// (its crop), over the same part of the Steam overlay; a secondary overlay that vitrd drew at the
// main window's pixel size (a "steam(rescaled …)" geometry) keeps its centre and takes that size.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "interface_spec.h"

namespace tzo {

using Command = std::vector<std::string>;  // one `vrsim ctl` command's words

struct ListedOverlay {
  std::string key;
  unsigned long long handle = 0;
  bool steam = false, visible = false;
  float width = 0;
  int mouseW = 0, mouseH = 0;
  unsigned sortOrder = 0;
  float position[3] = {0, 0, 0};  // of its centre, where the runtime lists it
};

// The runtime's overlay listing (`overlays`), by key; false when the text is not one.
bool readOverlayListing(const std::string& json, std::map<std::string, ListedOverlay>& out);

// The commands that place or hide every surface of vitrd's status text. `steamKeyOf` gives each
// surface's Steam overlay (from the spec written), `shown` whether the glass is to show at all (the
// dashboard is up and vitrd runs). A surface whose overlay or Steam overlay is not listed gets no
// command and a line in `notes`; every placed surface a line saying where.
std::vector<Command> glassCommands(const std::string& statusJson, const std::map<std::string, std::string>& steamKeyOf,
                                   const std::map<std::string, ListedOverlay>& listed, bool shown,
                                   std::vector<std::string>& notes);

// The overlays place-box makes for a player's key: its six faces and the video.
std::vector<std::string> boxOverlayKeys(const std::string& playerKey);

}  // namespace tzo

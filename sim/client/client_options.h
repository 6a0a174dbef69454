// vrui's command line.
#pragma once

#include <string>
#include <vector>

#include "interface_spec.h"

namespace tzo {

extern const char* const kClientUsage;

struct ClientOptions {
  std::string socket;  // empty: VRSIM_SOCKET or vrsim's default
  std::string glassSpec = "/dev/shm/tzo/vitrd.json", glassStatus = "/dev/shm/tzo/vitrd-out.json";
  std::string playerSpec = "/dev/shm/tzo/gizmod.json", playerStatus = "/dev/shm/tzo/gizmod-out.json";
  std::string playerKey = "gizmod.pod";
  PlayerSpec player;
  std::vector<std::string> glassOn;  // the Steam overlays that carry glass; empty: all of them
  bool once = false;       // look, write, place once and exit
  bool placeOnly = false;  // write no spec: only place from the status files (the glass spec read)
  bool help = false;

  bool carriesGlass(const std::string& steamKey) const;
};

// False with `error` on a word it does not know or a value out of range.
bool parseClientOptions(int argc, char** argv, ClientOptions& out, std::string& error);

}  // namespace tzo

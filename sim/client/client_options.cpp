/*
 * Turns vrui's argument list into a ClientOptions in one pass from left to right, where a later
 * option overrides an earlier one. An option that takes a value also consumes the following word.
 * Parsing stops at the first bad word, with the options before it already stored.
 */
#include "client_options.h"

#include <cstdlib>

#include "interface_spec.h"

namespace tzo {

const char* const kClientUsage =
    "usage: vrui [--socket PATH] [--glass-spec FILE] [--glass-status FILE] [--player-spec FILE]\n"
    "                [--player-status FILE] [--player-key KEY] [--hand left|right] [--model video|nano]\n"
    "                [--scale S] [--glass-on NAME,NAME...] [--once] [--place-only] [--help]";

// The names are compared with surfaceName's result, not with the Steam key itself.
bool ClientOptions::carriesGlass(const std::string& steamKey) const {
  if (glassOn.empty()) return true;
  for (const std::string& n : glassOn)
    if (n == surfaceName(steamKey)) return true;
  return false;
}

bool parseClientOptions(int argc, char** argv, ClientOptions& o, std::string& error) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    std::string v = hasValue ? argv[i + 1] : "";
    // Takes the next word whatever it looks like, even one starting with dashes. Without a next
    // word it returns false, and the chain falls through to the error at the end.
    auto take = [&](std::string& field) {
      if (!hasValue) return false;
      field = v;
      i++;
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--once") {
      o.once = true;
    } else if (a == "--place-only") {
      o.placeOnly = true;
    } else if ((a == "--socket" && take(o.socket)) || (a == "--glass-spec" && take(o.glassSpec)) ||
               (a == "--glass-status" && take(o.glassStatus)) || (a == "--player-spec" && take(o.playerSpec)) ||
               (a == "--player-status" && take(o.playerStatus)) || (a == "--player-key" && take(o.playerKey))) {
    } else if (a == "--hand" && (v == "left" || v == "right")) {
      o.player.hand = v;
      i++;
    } else if (a == "--model" && (v == "video" || v == "nano")) {
      o.player.model = v;
      // Order matters: "--scale 2 --model nano" ends at 1.3125, the reverse at 2.
      if (v == "nano") o.player.scale = 1.3125f;
      i++;
    } else if (a == "--scale" && hasValue) {
      char* end = nullptr;
      float s = std::strtof(v.c_str(), &end);
      // Refuses text without a number, trailing characters such as "2x", and NaN, which fails both
      // comparisons.
      if (end == v.c_str() || *end || !(s >= 0.25f && s <= 4)) {
        error = "--scale wants a number 0.25..4";
        return false;
      }
      o.player.scale = s;
      i++;
    } else if (a == "--glass-on" && hasValue) {
      o.glassOn.clear();
      // Empty names are skipped: "a,,b" gives a and b.
      for (size_t at = 0; at <= v.size();) {
        size_t comma = v.find(',', at);
        if (comma == std::string::npos) comma = v.size();
        if (comma > at) o.glassOn.push_back(v.substr(at, comma - at));
        at = comma + 1;
      }
      i++;
    } else {
      error = "unknown option or bad value: " + a;
      return false;
    }
  }
  return true;
}

}  // namespace tzo

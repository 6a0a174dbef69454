/*
 * Turns a snapshot of the interface into one-line JSON specs by joining strings, with jsonEscape
 * for text and printed for numbers. glassSpec hands each window that has a texture size to
 * surfaceJson, which gets its rectangles from steamLayout at that same size. Nothing is kept
 * between calls, so a caller can compare two results to learn whether anything changed, provided
 * it passes the same seq.
 */
#include "interface_spec.h"

#include <cstdio>

#include "json.h"
#include "steam_layout.h"

namespace tzo {
namespace {

constexpr const char* kSteamPrefix = "valve.steam.gamepadui.";
// Lifts toward the wearer in spec depth units: the cards rest a little above the cover, the
// focused one higher, so its shadow grows and moves as the focus arrives.
constexpr float kCardDz = 0.006f, kFocusDz = 0.03f;

std::string number(float v) { return printed("%.1f", v); }
std::string number3(float v) { return printed("%.3f", v); }

std::string rectJson(const LayoutRect& r) {
  return "\"id\": " + jsonEscape(r.id) + ", \"x\": " + number(r.x) + ", \"y\": " + number(r.y) +
         ", \"w\": " + number(r.w) + ", \"h\": " + number(r.h) + ", \"r\": " + number(r.r);
}

// The focus is an index into this window's cards: a window without cards ignores it, and an index
// out of range leaves each card at the resting height.
std::string surfaceJson(const SteamWindow& w, bool dashboard, int focus) {
  SteamLayout l = steamLayout(w.key, w.texW, w.texH);
  bool shown = dashboard && w.visible;
  std::string j = "{\"name\": " + jsonEscape(surfaceName(w.key)) + ", \"overlayKey\": " + jsonEscape(w.key) +
                  ", \"texW\": " + std::to_string(w.texW) + ", \"texH\": " + std::to_string(w.texH) +
                  ", \"radius\": " + number(l.radius) + ", \"material\": \"window\", \"visible\": " +
                  (shown ? "true" : "false") + (shown ? "" : ", \"armed\": true") + ", \"slabs\": [";
  for (size_t i = 0; i < l.cards.size(); i++) {
    bool focused = static_cast<int>(i) == focus;
    j += std::string(i ? ", " : "") + "{" + rectJson(l.cards[i]) + ", \"material\": \"liquid\", \"dz\": " +
         number3(focused ? kFocusDz : kCardDz) + ", \"hole\": {\"shadow\": " + (focused ? "0.55" : "0.35") +
         ", \"y\": " + (focused ? "18" : "9") + ", \"blur\": " + (focused ? "40" : "24") + "}}";
  }
  j += "], \"plates\": [";
  for (size_t i = 0; i < l.buttons.size(); i++)
    j += std::string(i ? ", " : "") + "{" + rectJson(l.buttons[i]) + ", \"material\": \"liquid\"}";
  return j + "]}";
}

}  // namespace

// The text is cut at 63 characters, and a format that takes anything but one double is undefined
// behaviour.
std::string printed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string surfaceName(const std::string& key) {
  std::string prefix = kSteamPrefix;
  // Strictly longer, so a key that is just the prefix stays whole instead of giving an empty name.
  if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
    return key.substr(prefix.size());
  return key;
}

std::string glassSpec(const InterfaceState& s, long long seq) {
  std::string j = "{\"seq\": " + std::to_string(seq) + ", \"dial\": 0.5, \"surfaces\": [";
  // A flag rather than the index, since a skipped first window would otherwise leave a leading
  // comma.
  bool first = true;
  for (const SteamWindow& w : s.windows) {
    if (w.texW < 1 || w.texH < 1) continue;
    j += std::string(first ? "" : ", ") + surfaceJson(w, s.dashboard, s.focus);
    first = false;
  }
  return j + "]}\n";
}

std::string playerSpec(const PlayerSpec& p) {
  std::string scale = printed("%.4f", p.scale);
  // The scale's key depends on the model, so just one of the two keys is written.
  std::string scaleKey = p.model == "nano" ? "nanoScale" : "scale";
  return std::string("{\"open\": ") + (p.open ? "true" : "false") + ", \"hand\": " + jsonEscape(p.hand) +
         ", \"model\": " + jsonEscape(p.model) + ", \"" + scaleKey + "\": " + scale + "}\n";
}

}  // namespace tzo

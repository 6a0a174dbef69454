#include "glass_placement.h"

#include <cmath>

#include "json.h"

namespace tzo {
namespace {

constexpr const char* kMainKey = "valve.steam.gamepadui.main";
// vitrd draws a secondary at the main window's pixel size outside this band of size ratios.
constexpr float kSameSizeLo = 0.92f, kSameSizeHi = 1.087f;

std::string text(double v) { return printed("%.6g", v); }

// Metres per pixel of a Steam overlay: its width over its pixels (its mouse scale, which the
// client writes into the spec as the surface's size).
float metresPerPixel(const ListedOverlay& o) { return o.mouseW > 0 ? o.width / static_cast<float>(o.mouseW) : 0; }

}  // namespace

bool readOverlayListing(const std::string& json, std::map<std::string, ListedOverlay>& out) {
  JVal root;
  std::string error;
  if (!readDocument(json, root, error) || root.kind != JVal::Object) return false;
  const JVal* list = root.get("overlays");
  if (!list || list->kind != JVal::Array) return false;
  out.clear();
  for (const JVal& o : list->items) {
    const JVal* key = o.get("key");
    if (!key || key->kind != JVal::String) continue;
    ListedOverlay l;
    l.key = key->text;
    l.handle = static_cast<unsigned long long>(o.num("handle", 0));
    const JVal* steam = o.get("steam");
    const JVal* visible = o.get("visible");
    l.steam = steam && steam->kind == JVal::Bool && steam->boolean;
    l.visible = visible && visible->kind == JVal::Bool && visible->boolean;
    l.width = static_cast<float>(o.num("width", 0));
    const JVal* mouse = o.get("mouseScale");
    if (mouse && mouse->kind == JVal::Array && mouse->items.size() == 2) {
      l.mouseW = static_cast<int>(mouse->items[0].number);
      l.mouseH = static_cast<int>(mouse->items[1].number);
    }
    const JVal* position = o.get("position");
    if (position && position->kind == JVal::Array && position->items.size() == 3)
      for (int k = 0; k < 3; k++) l.position[k] = static_cast<float>(position->items[k].number);
    double sort = o.num("sortOrder", 0);
    l.sortOrder = sort >= 0 && sort < 4e9 ? static_cast<unsigned>(sort) : 0;
    out[l.key] = l;
  }
  return true;
}

std::vector<Command> glassCommands(const std::string& statusJson, const std::map<std::string, std::string>& steamKeyOf,
                                   const std::map<std::string, ListedOverlay>& listed, bool shown,
                                   std::vector<std::string>& notes) {
  std::vector<Command> out;
  JVal root;
  std::string error;
  if (!readDocument(statusJson, root, error) || root.kind != JVal::Object) {
    notes.push_back("the status file is not JSON: " + error);
    return out;
  }
  const JVal* surfaces = root.get("surfaces");
  if (!surfaces || surfaces->kind != JVal::Object) return out;
  auto mainIt = listed.find(kMainKey);
  for (const auto& [name, s] : surfaces->members) {
    const JVal* key = s.get("key");
    if (!key || key->kind != JVal::String) continue;
    auto glass = listed.find(key->text);
    if (glass == listed.end()) {
      notes.push_back(name + ": " + key->text + " is not shown by the runtime; not placed");
      continue;
    }
    auto steamKey = steamKeyOf.find(name);
    auto steam = steamKey == steamKeyOf.end() ? listed.end() : listed.find(steamKey->second);
    if (!shown || steam == listed.end() || !steam->second.visible) {
      if (glass->second.visible) out.push_back({"place", key->text, "--hide"});
      continue;
    }
    const JVal* backdrop = s.get("backdrop");
    if (!backdrop || backdrop->kind != JVal::Array || backdrop->items.size() != 4) continue;
    double u = backdrop->items[2].number, v = backdrop->items[3].number;
    const JVal* stereoVal = s.get("stereo");
    bool stereo = stereoVal && stereoVal->kind == JVal::Bool && stereoVal->boolean;
    double lo = 0, hi = 1;
    const JVal* crop = s.get("crop");
    if (stereo && crop && crop->kind == JVal::Array && crop->items.size() == 2) {
      lo = crop->items[0].number;
      hi = crop->items[1].number;
    }
    // The glass one step below the Steam overlay: raise the Steam overlay when it is at the bottom.
    unsigned sort = steam->second.sortOrder;
    if (sort == 0) {
      sort = 1;
      out.push_back({"place", steam->first, "--sort", "1"});
    }
    // The drawn width: the Steam overlay's, or, for a secondary whose pixels differ in size from the
    // main window's, the main window's pixel size over the same pixels (about the same centre).
    double width = steam->second.width;
    if (mainIt != listed.end() && steam->first != kMainKey) {
      float ratio = metresPerPixel(steam->second) / metresPerPixel(mainIt->second);
      if (ratio > 0 && (ratio <= kSameSizeLo || ratio >= kSameSizeHi)) width /= ratio;
    }
    // Two eyes: the first eye's columns lo..hi of the backdrop, the second's copy right after them.
    Command c = {"place", key->text, "--like", steam->first};
    if (stereo && (lo > 0 || hi < 1)) c.insert(c.end(), {"--offset", text(((lo + hi) / 2 - 0.5) * width)});
    c.insert(c.end(), {"--width", text(width * (hi - lo)), "--bounds", text(stereo ? lo * u : 0), "0",
                       text(stereo ? (2 * hi - lo) * u : u), text(v), "--sort", std::to_string(sort - 1),
                       stereo ? "--stereo" : "--mono", "--show"});
    out.push_back(c);
    notes.push_back(name + ": " + key->text + " behind " + steam->first + ", bounds [" + c[c.size() - 8] + ", 0, " +
                    c[c.size() - 6] + ", " + c[c.size() - 5] + "], sort " + std::to_string(sort - 1) + " under " +
                    std::to_string(sort) + (stereo ? ", side by side" : ""));
  }
  return out;
}

std::vector<std::string> boxOverlayKeys(const std::string& playerKey) {
  std::vector<std::string> keys;
  for (const char* face : {"front", "back", "right", "left", "top", "bottom", "video"})
    keys.push_back(playerKey + ".box." + face);
  return keys;
}

}  // namespace tzo

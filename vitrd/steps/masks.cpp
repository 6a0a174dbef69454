// Feed masks: the list of world rectangles the room integration must not learn from, rebuilt at
// most every 250 ms while the glass is visible. Main thread only.
#include "steps/masks.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "log.h"
#include "overlay/placement.h"
#include "state/vitrd.h"
#include "steps/steam_geometry.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kRebuildNs = 250000000ull;
using Zone = float[3];  // side, top, bottom
constexpr Zone kNoZone = {0, 0, 0};

// The --zone margins belong around the main window only.
const Zone& zoneFor(const Options& opt, const std::string& key) {
  return key == kSteamMainKey ? opt.zone : kNoZone;
}

}  // namespace

std::vector<Surface*> maskOrder(const std::vector<std::unique_ptr<Surface>>& surfaces) {
  std::vector<Surface*> order;
  for (auto& s : surfaces)
    if (s->spec.overlayKey == kSteamMainKey) order.insert(order.begin(), s.get());
  for (auto& s : surfaces)
    if (s->spec.overlayKey != kSteamMainKey) order.push_back(s.get());
  return order;
}

bool addSurfaceQuads(const Options& opt, std::vector<MaskQuad>& list, const Surface& s) {
  float w = float(s.spec.texW), h = float(s.spec.texH);
  float margin = s.rescaled ? 2 * opt.margin : opt.margin;
  bool fits = addMask(list, s.geometry, w, h, zoneFor(opt, s.spec.overlayKey), margin);
  // Besides the glass drawn at the main window's pixel size, the overlay where Steam shows it.
  if (s.rescaled) fits = addMask(list, s.steamGeometry, w, h, kNoZone, 2 * opt.margin) && fits;
  return fits;
}

bool addSpecMasks(const Options& opt, const Spec& spec, std::vector<MaskQuad>& list,
                  const std::vector<Surface*>& order) {
  bool fits = true;
  for (const Surface* s : order) {
    if (!s->spec.visible || !s->geometryFetched || !s->geometry.valid || s->geometry.fallback) continue;
    for (const MaskSpec& m : s->spec.masks) {
      Geometry g = s->geometry;
      g.O = g.O + m.x * g.U + m.y * g.V + (m.dz * spec.unitM) * g.N;
      fits = addMask(list, g, m.w, m.h, kNoZone, opt.margin) && fits;
    }
  }
  // World masks take their edge vectors whole: a 1 x 1 "pixel" quad.
  for (const WorldMask& wm : spec.masks) {
    Geometry g;
    g.valid = true;
    g.O = wm.O;
    g.U = wm.U;
    g.V = wm.V;
    fits = addMask(list, g, 1, 1, kNoZone, opt.margin) && fits;
  }
  return fits;
}

bool addMask(std::vector<MaskQuad>& list, const Geometry& g, float w, float h, const float (&zone)[3],
             float margin) {
  // A guessed placement is never masked: it would hide real room.
  if (!g.valid || g.fallback) return true;
  if (list.size() >= size_t(kMaxMaskQuads)) return false;
  float lenU = length(g.U), lenV = length(g.V);
  MaskQuad q;
  q.origin = g.O;
  q.right = normalize(g.U);
  q.down = normalize(g.V);
  q.uMin = -(margin + zone[0]);
  q.uMax = w * lenU + margin + zone[0];
  q.vMin = -(margin + zone[1]);
  q.vMax = h * lenV + margin + zone[2];
  list.push_back(q);
  return true;
}

void updateMasks(FeedMasks& masks, const MaskSources& from, PlacementLink& link, bool visible,
                 const Pose& head, uint64_t now) {
  const Options& opt = from.opt;
  if (now - masks.builtNs < kRebuildNs) return;
  masks.builtNs = now;
  masks.quads.clear();
  masks.timeNs = now;
  masks.complete = true;
  // Hidden glass shows no interface, so the feed is learnt unmasked.
  if (!visible || opt.noMask) return;

  std::vector<Surface*> order = maskOrder(from.surfaces);
  bool fits = true;
  int missing = 0;
  std::vector<std::string> covered;

  for (Surface* s : order) {
    if (!s->spec.visible) continue;
    refreshGeometry(*s, link, head, now, true);
    if (!s->geometryFetched) {
      missing++;
      continue;
    }
    fits = addSurfaceQuads(opt, masks.quads, *s) && fits;
    covered.push_back(s->spec.overlayKey);
  }

  // Steam overlays that no placed surface covers, measured at their own pixel size.
  for (const char* key : kSteam) {
    if (std::find(covered.begin(), covered.end(), key) != covered.end()) continue;
    if (!link.overlay) break;
    vr::VROverlayHandle_t handle = vr::k_ulOverlayHandleInvalid;
    if (link.overlay->FindOverlay(key, &handle) != vr::VROverlayError_None || handle == 0) continue;
    if (!link.overlay->IsOverlayVisible(handle)) continue;
    vr::HmdVector2_t scale{};
    if (link.overlay->GetOverlayMouseScale(handle, &scale) != vr::VROverlayError_None) scale = {};
    float mw = scale.v[0], mh = scale.v[1];
    if (!(mw >= 2 && mh >= 2)) continue;
    Geometry g;
    if (!fetchGeometry(link.overlay, handle, mw, mh, g)) continue;
    if (implausible(g, mw, mh, head, link.headValid)) continue;
    Geometry measured = g;
    bool rescaled = false;
    if (std::string(key) == kSteamMainKey) {
      link.metresPerSteamPx = g.mpp;
    } else {
      rescaled = rescaleToMain(g, mw, mh, link.metresPerSteamPx) != 1;
    }
    float margin = rescaled ? 2 * opt.margin : opt.margin;
    fits = addMask(masks.quads, g, mw, mh, zoneFor(opt, key), margin) && fits;
    if (rescaled) fits = addMask(masks.quads, measured, mw, mh, kNoZone, 2 * opt.margin) && fits;
    covered.push_back(key);
    // A surface that could not be placed is covered by this direct measurement of its overlay.
    for (Surface* s : order)
      if (s->spec.visible && !s->geometryFetched && s->spec.overlayKey == key) missing--;
  }

  fits = addSpecMasks(opt, from.spec, masks.quads, order) && fits;

  if (!fits)
    logging::sayOnce("room", logging::Level::warn,
                     "more than %d feed mask quads; the room map waits until they fit", kMaxMaskQuads);
  masks.complete = missing <= 0 && fits;
}

}  // namespace tzo::vitrd

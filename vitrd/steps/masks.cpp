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
const Zone& zoneFor(const Vitrd& v, const std::string& key) {
  return key == kSteamMainKey ? v.opt.zone : kNoZone;
}

}  // namespace

std::vector<Surface*> maskOrder(Vitrd& v) {
  std::vector<Surface*> order;
  for (auto& s : v.surfaces)
    if (s->spec.overlayKey == kSteamMainKey) order.insert(order.begin(), s.get());
  for (auto& s : v.surfaces)
    if (s->spec.overlayKey != kSteamMainKey) order.push_back(s.get());
  return order;
}

bool addSurfaceQuads(const Vitrd& v, std::vector<MaskQuad>& list, const Surface& s) {
  float w = float(s.spec.texW), h = float(s.spec.texH);
  float margin = s.rescaled ? 2 * v.opt.margin : v.opt.margin;
  bool fits = v.addMask(list, s.geometry, w, h, zoneFor(v, s.spec.overlayKey), margin);
  // Besides the glass drawn at the main window's pixel size, the overlay where Steam shows it.
  if (s.rescaled) fits = v.addMask(list, s.steamGeometry, w, h, kNoZone, 2 * v.opt.margin) && fits;
  return fits;
}

bool addSpecMasks(const Vitrd& v, std::vector<MaskQuad>& list, const std::vector<Surface*>& order) {
  bool fits = true;
  for (const Surface* s : order) {
    if (!s->spec.visible || !s->geometryFetched || !s->geometry.valid || s->geometry.fallback) continue;
    for (const MaskSpec& m : s->spec.masks) {
      Geometry g = s->geometry;
      g.O = g.O + m.x * g.U + m.y * g.V + (m.dz * v.spec.unitM) * g.N;
      fits = v.addMask(list, g, m.w, m.h, kNoZone, v.opt.margin) && fits;
    }
  }
  // World masks take their edge vectors whole: a 1 x 1 "pixel" quad.
  for (const WorldMask& wm : v.spec.masks) {
    Geometry g;
    g.valid = true;
    g.O = wm.O;
    g.U = wm.U;
    g.V = wm.V;
    fits = v.addMask(list, g, 1, 1, kNoZone, v.opt.margin) && fits;
  }
  return fits;
}

bool Vitrd::addMask(std::vector<MaskQuad>& list, const Geometry& g, float w, float h, const float (&zone)[3],
                    float margin) const {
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

void Vitrd::updateMasks(bool visible, const Pose& head, uint64_t now) {
  if (now - masksBuiltNs < kRebuildNs) return;
  masksBuiltNs = now;
  maskQuads.clear();
  masksTimeNs = now;
  masksComplete = true;
  // Hidden glass shows no interface, so the feed is learnt unmasked.
  if (!visible || opt.noMask) return;

  std::vector<Surface*> order = maskOrder(*this);
  bool fits = true;
  int missing = 0;
  std::vector<std::string> covered;

  for (Surface* s : order) {
    if (!s->spec.visible) continue;
    refreshGeometry(*s, head, now, true);
    if (!s->geometryFetched) {
      missing++;
      continue;
    }
    fits = addSurfaceQuads(*this, maskQuads, *s) && fits;
    covered.push_back(s->spec.overlayKey);
  }

  // Steam overlays that no placed surface covers, measured at their own pixel size.
  for (const char* key : kSteam) {
    if (std::find(covered.begin(), covered.end(), key) != covered.end()) continue;
    if (!runtime.vrOverlay) break;
    vr::VROverlayHandle_t handle = vr::k_ulOverlayHandleInvalid;
    if (runtime.vrOverlay->FindOverlay(key, &handle) != vr::VROverlayError_None || handle == 0) continue;
    if (!runtime.vrOverlay->IsOverlayVisible(handle)) continue;
    vr::HmdVector2_t scale{};
    if (runtime.vrOverlay->GetOverlayMouseScale(handle, &scale) != vr::VROverlayError_None) scale = {};
    float mw = scale.v[0], mh = scale.v[1];
    if (!(mw >= 2 && mh >= 2)) continue;
    Geometry g;
    if (!fetchGeometry(runtime.vrOverlay, handle, mw, mh, g)) continue;
    if (implausible(g, mw, mh, head, headValid)) continue;
    Geometry measured = g;
    bool rescaled = false;
    if (std::string(key) == kSteamMainKey) {
      metresPerSteamPx = g.mpp;
    } else {
      rescaled = rescaleToMain(g, mw, mh, metresPerSteamPx) != 1;
    }
    float margin = rescaled ? 2 * opt.margin : opt.margin;
    fits = addMask(maskQuads, g, mw, mh, zoneFor(*this, key), margin) && fits;
    if (rescaled) fits = addMask(maskQuads, measured, mw, mh, kNoZone, 2 * opt.margin) && fits;
    covered.push_back(key);
    // A surface that could not be placed is covered by this direct measurement of its overlay.
    for (Surface* s : order)
      if (s->spec.visible && !s->geometryFetched && s->spec.overlayKey == key) missing--;
  }

  fits = addSpecMasks(*this, maskQuads, order) && fits;

  if (!fits)
    logging::sayOnce("room", logging::Level::warn,
                     "more than %d feed mask quads; the room map waits until they fit", kMaxMaskQuads);
  masksComplete = missing <= 0 && fits;
}

}  // namespace tzo::vitrd

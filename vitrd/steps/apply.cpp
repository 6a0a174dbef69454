// applySpec: the surfaces follow the spec's list by name, in the spec's order of application.
#include "steps/apply.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "log.h"
#include "log_event.h"
#include "state/vitrd.h"
#include "steps/overlay_life.h"
#include "steps/slab_sync.h"
#include "utf8.h"

namespace tzo::vitrd {

namespace {

bool named(const Spec& s, const std::string& name) {
  for (const SurfSpec& ss : s.surfaces)
    if (ss.name == name) return true;
  return false;
}

// Its overlay, auxiliary textures and render targets go with it.
void removeSurface(const SurfaceLink& link, Surface& u) {
  logging::say("spec", logging::Level::info, "surface %s removed", logSafe(u.spec.name).c_str());
  logging::event("spec", "surface_removed", {{"name", u.spec.name}});
  releaseSurface(link, u);
}

// With several of the same name the last one is the surface's; a new one starts from defaults.
Surface& surfaceNamed(std::vector<std::unique_ptr<Surface>>& surfaces, const std::string& keyPrefix,
                      const std::string& name) {
  for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it)
    if ((*it)->spec.name == name) return **it;
  auto u = std::make_unique<Surface>();
  u->spec = SurfSpec{};
  u->spec.name = name;
  u->key = keyPrefix + sanitizeKey(name);
  surfaces.push_back(std::move(u));
  return *surfaces.back();
}

// Why the surface `name` cannot have a Surface of its own, or "" when it can. Overlay keys are
// unique per runtime, but sanitising maps several names onto one key ("a/b" and "a_b", names that
// agree in their first 100 bytes): the surface that holds a key first keeps it, existing ones
// before new ones and earlier ones in the spec before later ones.
std::string keyRefusal(const std::vector<std::unique_ptr<Surface>>& surfaces, const std::string& keyPrefix,
                       const std::string& name) {
  for (const auto& u : surfaces)
    if (u->spec.name == name) return "";
  const std::string key = keyPrefix + sanitizeKey(name);
  if (key.size() >= vr::k_unVROverlayMaxKeyLength)
    return "overlay key " + key + " is longer than " + std::to_string(vr::k_unVROverlayMaxKeyLength - 1) +
           " bytes";
  for (const auto& u : surfaces)
    if (u->key == key) return "overlay key " + key + " is already used by surface " + u->spec.name;
  return "";
}

// A new Steam overlay to follow: look it up afresh and measure it again.
void forgetSteamOverlay(Surface& u) {
  u.steamHandle = 0;
  u.lastLookupNs = 0;
  u.geometry = Geometry{};
  u.steamGeometry = Geometry{};
  u.geometryFetched = false;
}

void reportDroppedPlates(const Surface& u, const SurfSpec& s) {
  if (s.droppedPlateIds.empty() || s.droppedPlateIds == u.spec.droppedPlateIds) return;
  logging::say("spec", logging::Level::warn,
               "surface %s: %zu plates not drawn (more than %d, or outside the texture)",
               logSafe(s.name).c_str(), size_t(s.droppedPlateCount), kMaxPlates);
}

void applySurface(const SpecParts& p, Surface& u, const SurfSpec& s, uint64_t now, double wallMs) {
  if (s.overlayKey != u.spec.overlayKey) forgetSteamOverlay(u);
  if (s.hasShapes != u.spec.hasShapes || s.shapes.size() != u.spec.shapes.size() ||
      s.material != u.spec.material)
    logging::forget(u.coverSaid);
  reportDroppedPlates(u, s);
  applyCover(u, s, now, wallMs, p.spec.reduceMotion, p.opt.phase);
  applyPlates(u, now, wallMs);
  if (syncSlots(u, p.opt, p.spec, now)) {
    // The old ring may still be on screen: it is released 0.5 s from now, not at once.
    retireRing(u.targets, u.cleared, p.retired, now);
    u.writeIdx = 0;
    u.submitIdx = -1;
    u.hasFrame = false;
  }
  if (ensureOverlay(p.link.overlays, p.link.life, u, now)) ensureBuffers(p.link, p.surfaces, u);
}

}  // namespace

void applySpec(const SpecParts& p, const Spec& s) {
  p.spec = s;
  p.specSeen = true;
  const uint64_t now = monoNowNs();
  const double wallMs = wallClockMs();
  if (!p.opt.dump.empty())
    logging::say("spec", logging::Level::info, "spec seq %lld applied (t=%.4f)", (long long)s.seq,
                 double(now) / 1e9);
  logging::event("spec", "applied", {{"seq", (long long)s.seq}});

  aimPhase(p.roomDim, std::clamp(s.roomDim, 0.f, 1.f), false, true, -1, now);

  for (size_t i = 0; i < p.surfaces.size();) {
    if (named(s, p.surfaces[i]->spec.name)) {
      i++;
      continue;
    }
    removeSurface(p.link, *p.surfaces[i]);
    p.surfaces.erase(p.surfaces.begin() + long(i));
  }

  std::set<std::string> refused;
  for (const SurfSpec& ss : s.surfaces) {
    const std::string why = keyRefusal(p.surfaces, p.opt.keyPrefix, ss.name);
    if (why.empty()) {
      applySurface(p, surfaceNamed(p.surfaces, p.opt.keyPrefix, ss.name), ss, now, wallMs);
      continue;
    }
    // Printed when the refusal starts, not at every application of the same spec.
    if (!p.keyRefused.count(ss.name))
      logging::say("spec", logging::Level::warn, "surface %s: %s; not shown", logSafe(ss.name).c_str(),
                   logSafe(why).c_str());
    refused.insert(ss.name);
  }
  p.keyRefused = std::move(refused);

  p.pending.mark(now);
}

void applySpec(Vitrd& v, const Spec& s) {
  const SurfaceLink link = v.surfaceLink();
  applySpec({v.opt, v.spec, v.specSeen, v.keyRefused, v.surfaces, v.retired, v.roomDimAnim, link, v.pending}, s);
}

}  // namespace tzo::vitrd

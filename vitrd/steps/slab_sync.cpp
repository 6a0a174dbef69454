#include "steps/slab_sync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "log.h"
#include "state/vitrd.h"
#include "utf8.h"

namespace tzo::vitrd {

namespace {

constexpr uint64_t kFadeNs = 600000000ull;  // a retired slot keeps its cell this long
constexpr double kMaxCell = 1 << 20;        // beyond any texture

bool byHeightThenId(int ha, const std::string& ia, int hb, const std::string& ib) {
  return ha != hb ? ha > hb : ia < ib;
}

// The spec's slabs by id; a repeated id is the same slab, and its first entry counts.
std::unordered_map<std::string, const SlabSpec*> slabsById(const std::vector<SlabSpec>& slabs) {
  std::unordered_map<std::string, const SlabSpec*> byId;
  byId.reserve(slabs.size());
  for (const SlabSpec& sl : slabs) byId.emplace(sl.id, &sl);
  return byId;
}

const SlabSpec* findSlab(const std::unordered_map<std::string, const SlabSpec*>& byId,
                         const std::string& id) {
  auto it = byId.find(id);
  return it == byId.end() ? nullptr : it->second;
}

bool moved(const SlabSpec& a, const SlabSpec& b) { return a.x != b.x || a.y != b.y || a.placed != b.placed; }

void setUpSlotPhase(SlabSlot& slot, uint64_t now) {
  const PhaseSpec& p = slot.spec.phaseSpec;
  const bool springMode = slot.spec.material == "thick" || slot.spec.material == "dim";
  aimPhase(slot.phase, std::clamp(p.phase, 0.f, 1.f), p.materialize, springMode, p.phaseMs, now);
}

// The cell sizes whose re-pack found no room during one application.
struct FailedRepacks {
  std::vector<std::pair<int, int>> sizes;
  // A cell at least as wide and as tall as one that did not fit a re-pack, with at least the same
  // slots beside it, does not fit one either: trying again would only cost time. Without this, a
  // spec with thousands of slabs more than the atlas holds re-packs every active slot once for
  // each of them, for seconds on end.
  bool covers(int w, int h) const {
    for (const auto& [fw, fh] : sizes)
      if (w >= fw && h >= fh) return true;
    return false;
  }
};

// Takes slot's cell from the atlas: as it is, then without the fading slots, then by re-packing
// every active slot with the new one. False when even the re-pack has no room (nothing changed).
bool placeSlot(Surface& s, SlabSlot& slot, FailedRepacks& failed) {
  if (s.atlas.alloc(slot.w, slot.h, slot.x, slot.y)) return true;
  for (const SlabSlot& f : s.fadingSlots) s.atlas.release(f.x, f.y);
  s.fadingSlots.clear();
  if (s.atlas.alloc(slot.w, slot.h, slot.x, slot.y)) return true;
  if (failed.covers(slot.w, slot.h)) return false;

  std::vector<SlabSlot*> all;
  for (SlabSlot& a : s.slabSlots) all.push_back(&a);
  all.push_back(&slot);
  std::stable_sort(all.begin(), all.end(), [](const SlabSlot* a, const SlabSlot* b) {
    return byHeightThenId(a->h, a->spec.id, b->h, b->spec.id);
  });
  Atlas fresh = s.atlas;
  fresh.reset(s.atlas.width, s.atlas.top, s.atlas.bottom);
  std::vector<int> cells;
  for (const SlabSlot* a : all) {
    int x, y;
    if (!fresh.alloc(a->w, a->h, x, y)) {
      failed.sizes.emplace_back(slot.w, slot.h);
      return false;
    }
    cells.push_back(x);
    cells.push_back(y);
  }
  for (size_t i = 0; i < all.size(); i++) all[i]->x = cells[2 * i], all[i]->y = cells[2 * i + 1];
  s.atlas = fresh;
  logging::say("glass", logging::Level::info, "atlas %s re-packed (%zu slabs placed again)",
               logSafe(s.spec.name).c_str(), all.size());
  return true;
}

// The layout; a change drops every slot and resets the atlas.
bool syncLayout(Surface& s, const Options& opt, const Spec& spec) {
  const bool withAtlas = s.hasAtlas || s.spec.material == "window" || !s.spec.slabs.empty();
  const SurfaceLayout l = surfaceLayout(s.spec.texW, s.spec.texH, opt.scale, withAtlas);
  const int eyes = eyeCount(opt, spec, s.spec);
  if (l.backdropW == s.backdropW && l.backdropH == s.backdropH && withAtlas == s.hasAtlas &&
      s.texHeight != 0 && eyes == s.eyes)
    return false;
  s.backdropW = l.backdropW;
  s.backdropH = l.backdropH;
  s.surfaceScale = l.scale;
  s.hasAtlas = withAtlas;
  s.slabSlots.clear();
  s.fadingSlots.clear();
  s.unplaceable.clear();
  bool resized = false;
  if (l.backdropW != s.texWidth || l.texHeight != s.texHeight || eyes != s.eyes) {
    resized = true;
    s.texWidth = l.backdropW;
    s.texHeight = l.texHeight;
    s.eyes = eyes;
    logging::say("glass", logging::Level::info, "layout %s -> %s %dx%d, backdrop %dx%d (scale %.4f)",
                 logSafe(s.spec.name).c_str(), logSafe(s.spec.overlayKey).c_str(), s.texWidth, s.texHeight,
                 s.backdropW, s.backdropH, double(s.surfaceScale));
  }
  s.atlas.reset(s.backdropW, s.backdropH + 2, s.texHeight);
  return resized;
}

}  // namespace

SurfaceLayout surfaceLayout(int steamW, int steamH, float scale, bool withAtlas) {
  SurfaceLayout l;
  steamW = std::max(steamW, 1);
  steamH = std::max(steamH, 1);
  l.backdropW = std::max(int(std::lround(double(steamW) * scale)), 1);
  l.backdropH = std::max(int(std::lround(double(steamH) * l.backdropW / steamW)), 1);
  l.scale = float(l.backdropW) / float(steamW);
  l.texHeight = withAtlas ? (l.backdropH + std::clamp(l.backdropH, 256, 1024) + 33) / 32 * 32 : l.backdropH;
  return l;
}

int eyeCount(const Options& opt, const Spec& spec, const SurfSpec& surf) {
  return !opt.mono && spec.stereo && surf.stereo ? 2 : 1;
}

void slabCellSize(float scale, const SlabSpec& slab, int& w, int& h) {
  auto side = [scale](float len) {
    const double v = std::round(double(scale) * double(len));
    return v >= 1 ? int(std::min(v, kMaxCell)) : 1;
  };
  w = side(slab.w);
  h = side(slab.h);
}

bool syncSlots(Surface& s, const Options& opt, const Spec& spec, uint64_t now) {
  const bool resized = syncLayout(s, opt, spec);
  const std::vector<SlabSpec>& slabs = s.spec.slabs;
  // Looked up by id: a spec may carry thousands of slabs.
  const auto byId = slabsById(slabs);

  // Keep and update the slots whose slab is still there at the same cell size.
  std::vector<SlabSlot> kept;
  for (SlabSlot& slot : s.slabSlots) {
    const SlabSpec* sl = findSlab(byId, slot.spec.id);
    int w = 0, h = 0;
    if (sl) slabCellSize(s.surfaceScale, *sl, w, h);
    if (!sl || w != slot.w || h != slot.h) {
      slot.fadeUntilNs = now + kFadeNs;
      s.fadingSlots.push_back(std::move(slot));
      continue;
    }
    if (moved(slot.spec, *sl)) slot.placedNs = now;
    slot.spec = *sl;
    setUpSlotPhase(slot, now);
    kept.push_back(std::move(slot));
  }
  s.slabSlots = std::move(kept);

  // The new slabs, tallest first. A repeated id is the same slab: only its first entry counts.
  std::vector<const SlabSpec*> fresh;
  std::unordered_set<std::string> taken;
  for (const SlabSlot& a : s.slabSlots) taken.insert(a.spec.id);
  for (const SlabSpec& sl : slabs)
    if (taken.insert(sl.id).second) fresh.push_back(&sl);
  std::stable_sort(fresh.begin(), fresh.end(), [](const SlabSpec* a, const SlabSpec* b) {
    return a->h != b->h ? a->h > b->h : a->id < b->id;
  });
  const int atlasHeight = s.texHeight - s.backdropH - 2;
  FailedRepacks failed;
  for (const SlabSpec* sl : fresh) {
    SlabSlot slot;
    slot.spec = *sl;
    slot.placedNs = now;
    slabCellSize(s.surfaceScale, *sl, slot.w, slot.h);

    auto revived = std::find_if(s.fadingSlots.begin(), s.fadingSlots.end(), [&](const SlabSlot& f) {
      return f.spec.id == sl->id && f.w == slot.w && f.h == slot.h;
    });
    if (revived != s.fadingSlots.end()) {
      SlabSlot back = std::move(*revived);
      s.fadingSlots.erase(revived);
      if (moved(back.spec, *sl)) back.placedNs = now;
      back.spec = *sl;
      back.fadeUntilNs = 0;
      setUpSlotPhase(back, now);
      s.slabSlots.push_back(std::move(back));
      s.unplaceable.erase(sl->id);
      continue;
    }

    setUpSlotPhase(slot, now);
    const char* reason = nullptr;
    if (slot.w > s.backdropW)
      reason = "is wider than the texture";
    else if (slot.h > atlasHeight)
      reason = "is taller than the atlas";
    else if (!placeSlot(s, slot, failed))
      reason = "does not fit the atlas";
    if (reason) {
      if (s.unplaceable.insert(sl->id).second)
        logging::say("glass", logging::Level::warn, "slab %s/%s (%dx%d px) %s; it stays flat",
                     logSafe(s.spec.name).c_str(), logSafe(sl->id).c_str(), slot.w, slot.h, reason);
      continue;
    }
    s.unplaceable.erase(sl->id);
    s.slabSlots.push_back(std::move(slot));
  }

  // Forget reports of slabs that left the spec.
  for (auto it = s.unplaceable.begin(); it != s.unplaceable.end();)
    it = byId.count(*it) ? std::next(it) : s.unplaceable.erase(it);
  return resized;
}

bool dropExpiredSlots(Surface& s, uint64_t now) {
  const size_t before = s.fadingSlots.size();
  for (auto it = s.fadingSlots.begin(); it != s.fadingSlots.end();) {
    if (now < it->fadeUntilNs) {
      ++it;
      continue;
    }
    s.atlas.release(it->x, it->y);
    it = s.fadingSlots.erase(it);
  }
  return s.fadingSlots.size() != before;
}

}  // namespace tzo::vitrd

/*
 * Turns a parsed spec into live surfaces, matched by name so that a surface named again keeps its
 * record and key. Surfaces the new spec no longer names go first; then each entry is created or
 * updated, laid out and, once it has an overlay, given buffers. Text that fails to parse leaves
 * the state untouched.
 */
#include "process/spec_boot.h"

#include <cmath>
#include <cstdio>

#include "glass/slab_sync.h"
#include "json.h"
#include "process/vitrd.h"
#include "spec/spec.h"

namespace {

// The texture layout and slab slots; a changed texture size retires the ring (the compositor may
// still be reading it) and the next frame imports new targets.
void layoutSurface(Vitrd& v, Surface& s, uint64_t now) {
  if (!syncSlots(s, v.opt, v.spec, now)) return;
  retireRing(s.targets, s.cleared, v.retired, now);
  s.writeIdx = 0;
  s.submitIdx = -1;
  s.hasFrame = false;
}

void removeSurface(Vitrd& v, Surface& s) {
  std::printf("surface %s removed\n", s.spec.name.c_str());
  if (s.overlay != 0) v.vrOverlay->DestroyOverlay(s.overlay);
  s.overlay = 0;
  s.lowTarget.release();
  s.coverTarget.release();
  v.releaseRing(s);
}

}  // namespace

void applySpec(Vitrd& v, const Spec& s) {
  // Stored first because layoutSurface hands v.spec to syncSlots below.
  v.spec = s;
  v.specSeen = true;
  uint64_t now = monoNowNs();
  // The index moves only past kept surfaces, since erase shifts the next one into place i.
  for (size_t i = 0; i < v.surfaces.size();) {
    bool named = false;
    for (const SurfSpec& ss : s.surfaces) named = named || ss.name == v.surfaces[i]->spec.name;
    if (named) {
      i++;
      continue;
    }
    removeSurface(v, *v.surfaces[i]);
    v.surfaces.erase(v.surfaces.begin() + long(i));
  }
  // A name listed twice updates one surface, and the later entry wins.
  for (const SurfSpec& ss : s.surfaces) {
    Surface* found = nullptr;
    for (auto& sp : v.surfaces)
      if (sp->spec.name == ss.name) found = sp.get();
    if (!found) {
      v.surfaces.push_back(std::make_unique<Surface>());
      found = v.surfaces.back().get();
      found->key = v.opt.keyPrefix + sanitizeKey(ss.name);
    }
    // Compares the old visibility with the new, so it must run before the spec is overwritten.
    if (found->spec.visible && !ss.visible) found->redrawSurface = true;
    found->spec = ss;
    layoutSurface(v, *found, now);
    if (v.ensureOverlay(*found)) v.ensureBuffers(*found);
  }
  v.markChange(now);
}

void startSpec(Vitrd& v) {
  Spec s;
  std::string error;
  if (v.opt.demo) {
    if (parseSpec(kDemoSpec, s, error)) applySpec(v, s);
    std::printf("using the built-in demo spec\n");
    return;
  }
  std::string text;
  if (!readFile(v.opt.spec, text)) return;
  if (parseSpec(text, s, error))
    applySpec(v, s);
  else
    std::printf("%s: %s (keeping the previous spec)\n", v.opt.spec.c_str(), error.c_str());
}

void followSpecFile(Vitrd&, uint64_t, uint64_t&) {}

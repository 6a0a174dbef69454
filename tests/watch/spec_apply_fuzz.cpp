// Two layer specs from another process, applied one after the other to the surfaces' cover, plates
// and slab slots (everything of the application that needs no SteamVR), then published: nothing
// may crash, and the status document must stay one valid JSON object whatever the specs held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "json.h"
#include "state/vitrd.h"
#include "status/status.h"
#include "steps/apply.h"
#include "steps/slab_sync.h"

using namespace tzo;
using namespace tzo::vitrd;

// The application's report lines (layout, re-packs, unplaceable slabs) would drown the fuzzer's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string docs[2] = {input.substr(0, cut), cut == std::string::npos ? "" : input.substr(cut + 1)};

  static Options opt = [] {
    Options o;
    o.noFeed = true;
    return o;
  }();
  Vitrd v(opt);
  uint64_t now = 1000000000000ull;
  const double wall = 1.8e12;
  for (const std::string& doc : docs) {
    Spec s;
    std::string error;
    if (!parseSpec(doc, s, error)) continue;
    v.spec = s;
    for (const SurfSpec& ss : s.surfaces) {
      Surface* u = nullptr;
      for (auto& p : v.surfaces)
        if (p->spec.name == ss.name) u = p.get();
      if (!u) {
        v.surfaces.push_back(std::make_unique<Surface>());
        u = v.surfaces.back().get();
        u->key = opt.keyPrefix + sanitizeKey(ss.name);
      }
      applyCover(*u, ss, now, wall, s.reduceMotion, opt.phase);
      applyPlates(*u, now, wall);
      syncSlots(*u, opt, v.spec, now);
    }
    now += 50000000;
  }
  const std::string out = statusDocument(statusSources(v), false, now, 1.7e9, "off");
  JVal root;
  std::string error;
  if (!readDocument(out, root, error) || root.kind != JVal::Object) std::abort();
  return 0;
}

/*
 * Reads the layer spec from the root object downward: global settings first, then world masks,
 * then each surface with its shapes, quad, slabs, plates and masks. The small readers return early
 * on bad input and so leave the defaults of the struct they fill. A surface's texture size and
 * radius must be read before its shapes and plates, which are fitted to them. Entries are built in
 * locals and appended only once accepted, and parseSpec replaces the caller's Spec as a whole at
 * the end.
 */
#include "spec/spec.h"

#include <cmath>

#include "spec/read_rules.h"
#include "spec/spec_pieces.h"

namespace tzo::vitrd {

using namespace specread;

namespace {

// A number clamped to lo..hi when it is finite in single precision, `otherwise` when it is not or
// when the key is absent or not a number.
float clampedOr(const JVal& o, const char* key, float lo, float hi, float otherwise) {
  const JVal* v = o.get(key);
  if (!v || v->kind != JVal::Number || !finiteF(v->number)) return otherwise;
  return float(clampD(v->number, lo, hi));
}

void readTune(const JVal& tune, Spec& s) {
  if (tune.kind != JVal::Object) return;
  s.refract = clampedOr(tune, "refract", 0, 2, 1);
  s.frost = clampedOr(tune, "frost", 0, 2, 1);
  s.light = clampedOr(tune, "light", 0, 2, 1);
  // The neutral only moves toward a hue that was actually given.
  if (parseColor(tune.get("hue"), s.hue)) {
    // Without "hueK" a given hue gets half strength; 1.5 is limited to 1, and a negative or
    // non-finite number gives 0.
    const double k = tune.num("hueK", 0.5);
    s.hueK = !finiteF(k) || k < 0 ? 0.f : float(clampD(k, 0, 1));
  }
}

// Computed in double because squaring a large float, such as 1e20, would overflow single
// precision. A NaN length fails both comparisons, so the edge is refused.
bool usableEdge(const v3& e) {
  const double len = std::sqrt(double(e.x) * e.x + double(e.y) * e.y + double(e.z) * e.z);
  return len > 0.0001 && len < 20;
}

void readWorldMasks(const JVal* arr, std::vector<WorldMask>& out) {
  if (!arr || arr->kind != JVal::Array) return;
  for (const JVal& e : arr->items) {
    // Counts accepted masks, so unusable entries do not use up the limit.
    if (out.size() >= kMaxSpecMasks) break;
    if (e.kind != JVal::Object) continue;
    WorldMask m;
    if (!readVec3(e.get("O"), m.O) || !readVec3(e.get("U"), m.U) || !readVec3(e.get("V"), m.V)) continue;
    if (usableEdge(m.U) && usableEdge(m.V)) out.push_back(m);
  }
}

// Clips [pos, pos + size) to [0, limit): the start and the length that remain. A non-finite input
// leaves a NaN or negative length, which the caller drops.
void clipSpan(float pos, float size, int32_t limit, float& start, float& len) {
  // The end comes from the original `pos`, not from the clipped start, so cutting the left side
  // shortens the span: pos -10, size 30, limit 100 gives start 0, end 20 and length 20.
  start = pos > 0 ? pos : 0;
  float end = pos + size;
  if (end > float(limit)) end = float(limit);
  len = end - start;
}

void readShapes(const JVal& arr, SurfSpec& s) {
  // Set before any entry is looked at, so a list whose shapes are all dropped still differs from
  // an absent one.
  s.hasShapes = true;
  for (const JVal& e : arr.items) {
    ShapeSpec sh;
    clipSpan(toFloat(e.num("x", 0)), toFloat(e.num("w", 0)), s.texW, sh.x, sh.w);
    clipSpan(toFloat(e.num("y", 0)), toFloat(e.num("h", 0)), s.texH, sh.y, sh.h);
    // Written as a negated test so that a NaN length is dropped as well; `sh.w < 1` would let it
    // through.
    if (!(sh.w >= 1 && sh.h >= 1)) continue;
    // A shape without its own radius takes the surface's, which is why readSurface reads "radius"
    // first.
    const float r = toFloat(e.num("r", s.radius));
    sh.r = r > 0 ? r : 0;
    s.shapes.push_back(sh);
  }
}

void readQuad(const JVal* q, SurfSpec& s) {
  v3 o, u, v;
  // Read into locals so that a quad with one bad vector leaves the surface's fields untouched.
  if (!q || !readVec3(q->get("O"), o) || !readVec3(q->get("U"), u) || !readVec3(q->get("V"), v)) return;
  s.quadValid = true;
  s.quadO = o, s.quadU = u, s.quadV = v;
}

float finiteOrZero(const JVal& o, const char* key, double fallback) {
  const double d = o.num(key, fallback);
  return finiteF(d) ? float(d) : 0.f;
}

void readSurfaceMasks(const JVal* arr, std::vector<MaskSpec>& out) {
  if (!arr || arr->kind != JVal::Array) return;
  for (const JVal& e : arr->items) {
    if (out.size() >= kMaxSpecMasks) break;
    if (e.kind != JVal::Object) continue;
    MaskSpec m{finiteOrZero(e, "x", 0), finiteOrZero(e, "y", 0), finiteOrZero(e, "w", 0),
               finiteOrZero(e, "h", 0), finiteOrZero(e, "dz", 0)};
    // Only the size is checked here; position and size are not clipped to the texture.
    if (m.w >= 1 && m.w < 20000 && m.h >= 1 && m.h < 20000) out.push_back(m);
  }
}

void readCrop(const JVal* c, SurfSpec& s) {
  if (!c || c->kind != JVal::Array || c->items.size() != 2) return;
  const JVal& a = c->items[0];
  const JVal& b = c->items[1];
  if (a.kind != JVal::Number || b.kind != JVal::Number) return;
  const double lo = clampD(a.number, 0, 1), hi = clampD(b.number, 0, 1);
  // clampD passes NaN through, hence the explicit tests. Clamping comes first: [-1, 2] becomes
  // 0..1, while [0.5, 0.505] and reversed pairs are refused and leave the full 0..1 range.
  if (std::isnan(lo) || std::isnan(hi) || !(hi - lo > 0.01)) return;
  s.cropLo = float(lo);
  s.cropHi = float(hi);
}

// Reads one surface; false when it has no usable name or size (it is then dropped).
bool readSurface(const JVal& o, SurfSpec& s) {
  s.name = text(o, "name", "");
  s.overlayKey = text(o, "overlayKey", "");
  s.texW = truncI32(o.num("texW", 0));
  s.texH = truncI32(o.num("texH", 0));
  s.radius = toFloat(o.num("radius", 0));
  s.material = text(o, "material", "window");
  s.visible = flag(o, "visible", true);
  // Depends on `visible` having been read: a visible surface is not armed, whatever the key says.
  s.armed = !s.visible && flag(o, "armed", false);
  readPhase(o, s.phaseSpec);
  if (const JVal* m = o.get("morph"); m && m->kind == JVal::Object) {
    s.morphToken = text(*m, "token", "");
    s.morphAt = m->num("at", 0);
    // A morph needs both a token and a positive finite time; the token and time are stored even
    // when it stays inactive.
    s.morphActive = !s.morphToken.empty() && finiteF(s.morphAt) && s.morphAt > 0;
  }
  // Checked before the nested lists are read, so those can rely on a texture of 1..8192 px a side.
  if (s.name.empty() || s.name.size() > 128 || s.texW < 1 || s.texW > 8192 || s.texH < 1 || s.texH > 8192)
    return false;

  if (const JVal* sh = o.get("shapes"); sh && sh->kind == JVal::Array) readShapes(*sh, s);
  readQuad(o.get("quad"), s);
  readSlabs(o.get("slabs"), s.slabs);
  readPlates(o.get("plates"), s);
  // An absent key keeps the struct's default, whereas a non-finite number gives 0 and others are
  // limited to half a unit either way.
  if (has(o, "coverDz")) {
    const double dz = o.num("coverDz", 0.001);
    s.coverDz = finiteF(dz) ? float(clampD(dz, -0.5, 0.5)) : 0.f;
  }
  readSurfaceMasks(o.get("masks"), s.masks);
  s.scaleFromOverlay = text(o, "scaleFrom", "main") == "overlay";
  s.stereo = flag(o, "stereo", false);
  readCrop(o.get("crop"), s);
  return true;
}

void readSpec(const JVal& root, Spec& s) {
  // The clamp precedes the cast because int64_t ends near 9.22e18 and converting a larger double
  // is undefined.
  if (const JVal* seq = root.get("seq"); seq && seq->kind == JVal::Number && std::isfinite(seq->number))
    s.seq = int64_t(clampD(seq->number, -9e18, 9e18));
  s.dial = clampedOr(root, "dial", 0, 1, 0.5f);
  if (const JVal* tune = root.get("tune")) readTune(*tune, s);
  s.reduceMotion = flag(root, "reduceMotion", false);
  s.stereo = flag(root, "stereo", true);
  s.roomDim = clampedOr(root, "roomDim", 0, 0.9f, 0);
  const double unit = root.num("unitM", 0.369);
  // Out of range means the default, not the nearest limit: 50 gives 0.369, not 10. NaN fails the
  // comparisons and ends there too.
  s.unitM = unit > 0.01 && unit < 10 ? float(unit) : 0.369f;
  readWorldMasks(root.get("masks"), s.masks);
  const JVal* surfaces = root.get("surfaces");
  if (!surfaces || surfaces->kind != JVal::Array) return;
  for (const JVal& e : surfaces->items) {
    if (e.kind != JVal::Object) continue;
    SurfSpec surf;
    // Surfaces keep their document order, and names are not compared, so two with the same name
    // both stay.
    if (readSurface(e, surf)) s.surfaces.push_back(std::move(surf));
  }
}

}  // namespace

bool parseSpec(const std::string& text, Spec& out, std::string& error) {
  JVal root;
  if (!readDocument(text, root, error)) return false;
  if (root.kind != JVal::Object) {
    error = "spec is not an object";
    return false;
  }
  // Starts from defaults, so a key missing in this document does not keep its value from an
  // earlier one.
  Spec fresh;
  readSpec(root, fresh);
  out = std::move(fresh);
  return true;
}

void readPhase(const JVal& v, PhaseSpec& out) {
  // Reset first, because the tests below assign only when their key is usable.
  out = PhaseSpec{};
  if (const JVal* p = v.get("phase"); p && p->kind == JVal::Number)
    out.phase = std::isnan(p->number) ? 1.f : float(clampD(p->number, 0, 1));
  out.materialize = text(v, "appear", "") == "materialize";
  // Present but unusable differs from absent: a string here gives length 0, while no key keeps -1.
  // Lengths above 10000, infinity included, become 10000.
  if (const JVal* ms = v.get("phaseMs")) {
    // A NaN length is no length: it would never let the transition end.
    const double d = ms->kind == JVal::Number ? ms->number : 0;
    out.phaseMs = std::isnan(d) || d < 0 ? 0.f : float(d < 10000 ? d : 10000);
  }
  if (const JVal* at = v.get("appearAt"); at && at->kind == JVal::Number && std::isfinite(at->number) && at->number >= 0)
    out.appearAt = at->number;
}

// Works on bytes, so a two-byte UTF-8 character becomes two underscores. Different inputs can give
// the same key: "a b" and "a/b" both become "a_b", as do texts that differ only after byte 100
// among themselves.
std::string sanitizeKey(const std::string& s) {
  std::string out = s.substr(0, 100);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.';
    if (!keep) c = '_';
  }
  return out;
}

}  // namespace tzo::vitrd

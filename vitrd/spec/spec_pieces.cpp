#include "spec/spec_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "spec/read_rules.h"

namespace tzo::vitrd {

using namespace specread;

namespace {

// An id given as a string or a number; empty for any other kind.
std::string readId(const JVal& o) {
  const JVal* v = o.get("id");
  if (!v) return "";
  if (v->kind == JVal::String) return v->text;
  if (v->kind == JVal::Number) return numId(v->number);
  return "";
}

float finiteOr(double d, float otherwise) { return finiteF(d) ? float(d) : otherwise; }

// An array of exactly four numbers with x1 > x0 and y1 > y0. Finite in single precision and
// compared as stored, so that the stored rectangle is a real one: a double beyond the float range
// would store an infinity, and two doubles that narrow to the same float an empty rectangle.
bool readClip(const JVal* c, float clip[4]) {
  if (!c || c->kind != JVal::Array || c->items.size() != 4) return false;
  float v[4];
  for (int i = 0; i < 4; i++) {
    const JVal& e = c->items[size_t(i)];
    if (e.kind != JVal::Number || !finiteF(e.number)) return false;
    v[i] = float(e.number);
  }
  if (!(v[2] > v[0] && v[3] > v[1])) return false;
  for (int i = 0; i < 4; i++) clip[i] = v[i];
  return true;
}

void readHole(const JVal* v, HoleSpec& hole) {
  if (!v) return;
  if (v->kind == JVal::Bool) {
    hole.on = v->boolean;
    return;
  }
  if (v->kind != JVal::Object) return;
  hole.on = true;
  const double shadow = v->num("shadow", 0.35);
  hole.shadow = !finiteF(shadow) || shadow < 0 ? 0.f : float(shadow < 1 ? shadow : 1);
  hole.y = float(clampD(finiteOr(v->num("y", 9), 0), -200, 200));
  const double blur = v->num("blur", 27);
  hole.blur = !finiteF(blur) || blur < 0 ? 0.f : float(blur < 400 ? blur : 400);
  parseColor(v->get("fill"), hole.fill);
  readEdges(v->get("edges"), hole);
  hole.hasClip = readClip(v->get("clip"), hole.clip);
}

bool readSlab(const JVal& o, SlabSpec& s) {
  s.id = readId(o);
  s.w = toFloat(o.num("w", 0));
  s.h = toFloat(o.num("h", 0));
  // A radius outside 0..half the smaller side would square the corners or, huge, make the shape's
  // distance NaN, which the cover's mip chain would spread to every slab.
  const double r = o.num("r", 0);
  s.r = finiteF(r) && r > 0 ? float(std::min(r, double(std::min(s.w, s.h)) / 2)) : 0.f;
  s.material = text(o, "material", "liquid");
  const double x = o.num("x", 0), y = o.num("y", 0);
  // A position that is not a finite float places nothing: the slab is centred.
  s.placed = has(o, "x") && has(o, "y") && finiteF(x) && finiteF(y);
  s.x = finiteF(x) ? float(x) : 0.f;
  s.y = finiteF(y) ? float(y) : 0.f;
  s.dz = finiteOr(o.num("dz", 0.015), 0);
  s.ox = finiteOr(o.num("ox", 0), 0);
  s.oy = finiteOr(o.num("oy", 0), 0);
  parseColor(o.get("tint"), s.tint);
  parseColor(o.get("fill"), s.fill);
  readHole(o.get("hole"), s.hole);
  readPhase(o, s.phaseSpec);
  // NaN sizes fail these tests too.
  return !s.id.empty() && s.id.size() <= 128 && s.w >= 1 && s.h >= 1;
}

void readPlate(const JVal& o, size_t index, PlateSpec& p) {
  p.id = readId(o);
  if (p.id.empty()) p.id = std::string("p").append(std::to_string(index));
  if (p.id.size() > 128) p.id.resize(128);
  p.material = text(o, "material", "liquid");
  p.x = finiteOr(o.num("x", 0), 0);
  p.y = finiteOr(o.num("y", 0), 0);
  p.w = finiteOr(o.num("w", 0), 0);
  p.h = finiteOr(o.num("h", 0), 0);
  if (has(o, "r")) {
    const double r = o.num("r", 0);
    p.r = finiteF(r) && r > 0 ? float(r) : 0.f;
  } else {
    p.r = std::fmin(p.w, p.h) / 2;
  }
  readPhase(o, p.phaseSpec);
  parseColor(o.get("tint"), p.tint);
  parseColor(o.get("fill"), p.fill);
  p.occluder = flag(o, "occluder", false);
  if (has(o, "shadow")) {
    const double sh = o.num("shadow", -1);
    p.shadow = !finiteF(sh) || sh < 0 ? 0.f : float(sh < 1 ? sh : 1);
  }
  const double exitAt = o.num("exitAt", 0);
  if (has(o, "exitAt") && finiteF(exitAt) && exitAt > 0) {
    p.exitAt = exitAt;
    p.exitMs = float(clampD(finiteOr(o.num("exitMs", 150), 0), 0, 2000));
  }
}

}  // namespace

void readSlabs(const JVal* arr, std::vector<SlabSpec>& out) {
  if (!arr || arr->kind != JVal::Array) return;
  for (const JVal& e : arr->items) {
    SlabSpec s;
    if (readSlab(e, s)) out.push_back(std::move(s));
  }
}

void readPlates(const JVal* arr, SurfSpec& s) {
  if (!arr || arr->kind != JVal::Array) return;
  for (size_t i = 0; i < arr->items.size(); i++) {
    const JVal& e = arr->items[i];
    if (e.kind != JVal::Object) continue;
    PlateSpec p;
    readPlate(e, i, p);
    // Fit to the texture; the inputs are finite here, so the lengths are too.
    const float x0 = std::fmax(p.x, 0.f), y0 = std::fmax(p.y, 0.f);
    const float w = std::fmin(float(s.texW), p.x + p.w) - x0;
    const float h = std::fmin(float(s.texH), p.y + p.h) - y0;
    if (w < 1 || h < 1 || s.plates.size() >= kMaxPlates) {
      s.droppedPlateCount++;
      if (s.droppedPlateIds.size() < kMaxDroppedPlateIds) s.droppedPlateIds.push_back(p.id);
      continue;
    }
    p.x = x0, p.y = y0, p.w = w, p.h = h;
    p.r = std::fmin(p.r, std::fmin(w, h) / 2);
    s.plates.push_back(std::move(p));
  }
}

std::string numId(double d) {
  char buf[40];
  if (std::isfinite(d) && std::fabs(d) < 9e15 && d == std::trunc(d))
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
  else
    std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

void readEdges(const JVal* v, HoleSpec& hole) {
  if (!v || v->kind != JVal::Object) return;
  static const char* const kEdgeKeys[4] = {"top", "right", "bottom", "left"};
  for (int k = 0; k < 4; k++) {
    const JVal* e = v->get(kEdgeKeys[k]);
    if (!e) continue;
    std::vector<Color>& edge = hole.edges[size_t(k)];
    Color c;
    // A list of colours, unless it starts with a number: then it is one colour written as numbers.
    if (e->kind == JVal::Array && !e->items.empty() && e->items[0].kind != JVal::Number) {
      for (const JVal& item : e->items) {
        if (edge.size() >= kMaxEdgeColors) break;
        if (parseColor(&item, c)) edge.push_back(c);
      }
    } else if (parseColor(e, c)) {
      edge.push_back(c);
    }
  }
}

}  // namespace tzo::vitrd

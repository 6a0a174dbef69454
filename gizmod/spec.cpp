// The device spec reader: the lenient rules of the document (absent or mistyped keys fall back to
// their defaults, misshapen arrays are ignored) plus the checks that keep a value the daemon cannot
// use from replacing a good one.
#include "spec.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "appendf.h"
#include "json.h"
#include "layout.h"
#include "log.h"
#include "log_event.h"
#include "outside_file.h"
#include "utf8.h"

namespace tzo::gizmod {

namespace {

// Spec files are a few hundred bytes; anything past this is not a spec.
constexpr size_t kSpecCap = 64 * 1024;
// Beyond this a layout's sides, in pixels, would not fit an int; no GPU holds a texture that large.
constexpr double kLargestScale = 1e5;

// Prints `line` unless it is the refusal last printed for `key`.
void refuse(logging::Change& last, const char* key, const std::string& line) {
  if (!logging::changed(last, line)) return;
  logging::say("spec", logging::Level::warn, "%s", line.c_str());
  logging::event("spec", "refused", {{"key", key}, {"reason", line}});
}

// A refused file is known by its identity and the reason.
std::string refusalKey(const OutsideFile& f) {
  std::string key;
  appendf(key, "%llu %llu %lld %lld %lld ", (unsigned long long)f.id.dev, (unsigned long long)f.id.ino,
          (long long)f.id.size, (long long)f.id.mtimeSec, (long long)f.id.mtimeNsec);
  return key + f.error;
}

std::string fmt(const char* format, double a, double b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// An array element as a number: anything that is not a number counts as 0.
double element(const JVal& e) { return e.kind == JVal::Number ? e.number : 0; }

// The elements of an array of exactly `n` as doubles; false for any other shape.
bool numbers(const JVal* v, size_t n, double* out) {
  if (!v || v->kind != JVal::Array || v->items.size() != n) return false;
  for (size_t i = 0; i < n; i++) out[i] = element(v->items[i]);
  return true;
}

bool allFinite(const double* d, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!std::isfinite(float(toFloat(d[i])))) return false;
  return true;
}

// The four numbers (w, x, y, z) divided by their length; the identity when that is below 1e-12.
quat normalised(const double* q) {
  double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(len >= 1e-12)) return {};
  return {float(q[0] / len), float(q[1] / len), float(q[2] / len), float(q[3] / len)};
}

// A size factor: finite, positive, with a layout that the GPU can hold and whose render targets
// fit the budget. `other` is the other model's factor, which shares the box.
bool scaleUsable(double s, float other, bool isNano, int maxTexture, std::string& why) {
  if (!std::isfinite(s)) {
    why = "is not a finite number";
    return false;
  }
  if (!(float(s) > 0)) {
    why = s > 0 ? "is too small to draw" : "is not positive";
    return false;
  }
  if (s > kLargestScale) {
    why = "needs a texture above the GPU's " + std::to_string(maxTexture);
    return false;
  }
  Layout l = isNano ? makeLayout(other, float(s)) : makeLayout(float(s), other);
  if (l.texW > maxTexture || l.texH > maxTexture) {
    why = "needs a " + std::to_string(l.texW) + "x" + std::to_string(l.texH) + " texture, above the GPU's " +
          std::to_string(maxTexture);
    return false;
  }
  const uint64_t bytes = uint64_t(l.texW) * uint64_t(l.texH) * kTargetBytesPerPixel;
  if (bytes > kTargetBudgetBytes) {
    char line[160];
    std::snprintf(line, sizeof line, "needs %.1f MB of render targets for %dx%d, above the budget of %llu MB",
                  double(bytes) / (1 << 20), l.texW, l.texH, (unsigned long long)(kTargetBudgetBytes >> 20));
    why = line;
    return false;
  }
  return true;
}

void applyScale(const JVal* root, const char* key, double fallback, float& value, float other, bool isNano,
                const SpecCheck& limits, logging::Change& last) {
  const JVal* v = root ? root->get(key) : nullptr;
  double s = v && v->kind == JVal::Number ? v->number : fallback;
  std::string why;
  if (!scaleUsable(s, other, isNano, limits.maxTexture, why)) {
    refuse(last, key,
           std::string("spec: ") + key + " " + fmt("%g", s) + " " + why + fmt("; keeping %.4f", value));
    return;
  }
  value = float(s);
  logging::forget(last);
}

std::string stringAt(const JVal* root, const char* key, const char* fallback) {
  const JVal* v = root ? root->get(key) : nullptr;
  return v && v->kind == JVal::String ? v->text : fallback;
}

}  // namespace

bool applySpecText(const std::string& text, Spec& spec, SpecCheck& check) {
  JVal doc;
  std::string error;
  if (!readDocument(text, doc, error)) return false;
  // A root that is not an object counts as an object without keys.
  const JVal* root = doc.kind == JVal::Object ? &doc : nullptr;

  const JVal* open = root ? root->get("open") : nullptr;
  spec.open = open && open->kind == JVal::Bool && open->boolean;
  spec.hand = stringAt(root, "hand", "right");
  // The two share the box: the scale is checked with the nano's factor in force, then the nano's
  // with the scale this document has just set.
  float oldNano = spec.nanoScale;
  applyScale(root, "scale", 1.375, spec.scale, oldNano, false, check, check.lastScale);
  applyScale(root, "nanoScale", 1.3125, spec.nanoScale, spec.scale, true, check, check.lastNanoScale);
  spec.model = stringAt(root, "model", "video");
  spec.finish = stringAt(root, "finish", "black");

  double q[4], c[3];
  if (numbers(root ? root->get("rot") : nullptr, 4, q)) {
    if (allFinite(q, 4)) {
      spec.rot = normalised(q);
      logging::forget(check.lastRot);
    } else {
      refuse(check.lastRot, "rot",
             "spec: rot holds a number that is not finite; keeping the previous rotation");
    }
  }
  if (numbers(root ? root->get("centre") : nullptr, 3, c)) {
    if (allFinite(c, 3)) {
      spec.centre = {float(c[0]), float(c[1]), float(c[2])};
      logging::forget(check.lastCentre);
    } else {
      refuse(check.lastCentre, "centre",
             "spec: centre holds a number that is not finite; keeping the previous centre");
    }
  }

  const JVal* world = root ? root->get("world") : nullptr;
  double wq[4], wc[3];
  if (world && world->kind == JVal::Object && numbers(world->get("rot"), 4, wq) &&
      numbers(world->get("centre"), 3, wc)) {
    if (allFinite(wq, 4) && allFinite(wc, 3)) {
      spec.world = true;
      spec.worldRot = normalised(wq);
      spec.worldCentre = {float(wc[0]), float(wc[1]), float(wc[2])};
      logging::forget(check.lastWorld);
    } else {
      refuse(check.lastWorld, "world",
             "spec: world holds a number that is not finite; keeping the previous placement");
    }
  } else {
    spec.world = false;
    logging::forget(check.lastWorld);
  }
  return true;
}

bool readSpec(const std::string& path, Spec& spec, SpecCheck& check, FileIdentity& seen) {
  OutsideFile f;
  const OutsideRead r = readOutsideFile(path, kSpecCap, f, &seen);
  if (r == OutsideRead::Refused && logging::changed(check.refusedFile, refusalKey(f))) {
    logging::say("spec", logging::Level::warn, "%s: %s (keeping the previous spec)", logSafe(path).c_str(),
                 f.error.c_str());
    logging::event("spec", "refused", {{"key", "file"}, {"reason", f.error}});
  }
  if (r != OutsideRead::Read) return false;
  logging::forget(check.refusedFile);
  seen = f.id;
  applySpecText(f.bytes, spec, check);
  return true;
}

}  // namespace tzo::gizmod

/*
 * Turns scene JSON into a World. readScene starts from the default world and hands each section to
 * a reader that overwrites only the fields it finds usable, so each field keeps its default unless
 * the text replaces it. The result is built in a local World and copied out at the end. readMotion
 * is also open to other callers and works on whatever motion it is given.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>

#include "json.h"

using namespace tzo;

namespace vrsim {
namespace {

constexpr size_t kMaxPathKeys = 10000;
constexpr int kMaxPanelPx = 16384;

// Numbers and strings are not converted: 1 or "true" leaves `out` as it was.
void readBool(const JVal& obj, const char* key, bool& out) {
  const JVal* v = obj.get(key);
  if (v && v->kind == JVal::Bool) out = v->boolean;
}

void readFloat(const JVal& obj, const char* key, float lo, float hi, float& out) {
  const JVal* v = obj.get(key);
  // The clamp is done in double before narrowing, so a number such as 1e300 becomes `hi` instead
  // of overflowing the float.
  if (v && v->kind == JVal::Number && std::isfinite(v->number))
    out = static_cast<float>(std::clamp(v->number, static_cast<double>(lo), static_cast<double>(hi)));
}

void readThumbstick(const JVal& v, Thumbstick& t) {
  readFloat(v, "x", -1, 1, t.x);
  readFloat(v, "y", -1, 1, t.y);
  readBool(v, "click", t.click);
  readVec3(v.get("pivot"), t.pivot);
  v3 axis;
  // A near-zero vector has no direction, so the former axis stays. An accepted axis is stored as
  // given, not scaled to unit length.
  if (readVec3(v.get("axis"), axis) && length(axis) > 1e-6f) t.axis = axis;
}

void readController(const JVal& v, Controller& c) {
  if (v.kind != JVal::Object) return;
  readBool(v, "present", c.present);
  readMotion(v, c.motion);
  const JVal* model = v.get("renderModel");
  if (model && model->kind == JVal::String && model->text.size() < 256) c.renderModel = model->text;
  readBool(v, "tracked", c.tracked);
  const JVal* stick = v.get("thumbstick");
  if (stick && stick->kind == JVal::Object) readThumbstick(*stick, c.stick);
  // `"thumbstick": false` says the controller has none; `true` changes nothing.
  if (stick && stick->kind == JVal::Bool && !stick->boolean) c.hasThumbstick = false;
}

void readPanel(const std::string& key, const JVal& v, SteamPanel& p) {
  // The key is set before the kind check, so a panel whose value is not an object still exists,
  // with default size and place.
  p.key = key;
  if (v.kind != JVal::Object) return;
  const JVal* size = v.get("size");
  if (size && size->kind == JVal::Array && size->items.size() == 2 && size->items[0].kind == JVal::Number &&
      size->items[1].kind == JVal::Number) {
    double w = size->items[0].number, h = size->items[1].number;
    if (std::isfinite(w) && std::isfinite(h)) {
      // Clamped while still double, since converting a value outside int's range is undefined. A
      // size of [0, 20000] becomes 1 x 16384.
      p.w = static_cast<int>(std::clamp(w, 1.0, static_cast<double>(kMaxPanelPx)));
      p.h = static_cast<int>(std::clamp(h, 1.0, static_cast<double>(kMaxPanelPx)));
    }
  }
  readVec3(v.get("at"), p.at);
  readVec3(v.get("ypr"), p.ypr);
  readFloat(v, "width", 0.01f, 100, p.width);
  readBool(v, "visible", p.visible);
  const JVal* picture = v.get("picture");
  if (picture && picture->kind == JVal::String && picture->text.size() < 4096) p.picture = picture->text;
}

// Tangents of a field of view: left and bottom below zero, right and top above, within 80 degrees.
void readFov(const JVal* v, EyeFov& f) {
  // All four numbers must be usable or the whole field of view keeps its default; a half-read one
  // would mix two shapes.
  if (!v || v->kind != JVal::Array || v->items.size() != 4) return;
  float t[4];
  for (size_t i = 0; i < 4; i++) {
    if (v->items[i].kind != JVal::Number || !std::isfinite(v->items[i].number)) return;
    // The sign in the file does not matter: [1, 1.2, 0.9, 1] and [-1, 1.2, 0.9, -1] both give {-1,
    // 1.2, 0.9, -1}. The lower limit of 0.05 keeps opposite sides apart, so the view never has
    // zero width or height.
    t[i] = static_cast<float>(std::clamp(std::fabs(v->items[i].number), 0.05, 5.7));
  }
  f = {-t[0], t[1], t[2], -t[3]};
}

void readDisplay(const JVal& v, Display& d) {
  const JVal* size = v.get("eyeSize");
  if (size && size->kind == JVal::Array && size->items.size() == 2 && size->items[0].kind == JVal::Number &&
      size->items[1].kind == JVal::Number && std::isfinite(size->items[0].number) &&
      std::isfinite(size->items[1].number)) {
    d.eyeW = static_cast<int>(std::clamp(size->items[0].number, 16.0, 4096.0));
    d.eyeH = static_cast<int>(std::clamp(size->items[1].number, 16.0, 4096.0));
  }
  readFov(v.get("fovLeft"), d.fov[0]);
  readFov(v.get("fovRight"), d.fov[1]);
}

void readCamera(const JVal& v, CameraSpec& c) {
  if (v.kind != JVal::Object) return;
  readBool(v, "present", c.present);
  const JVal* path = v.get("path");
  if (path && path->kind == JVal::String && !path->text.empty() && path->text.size() < 256)
    c.path = path->text;
  const JVal* size = v.get("size");
  if (size && size->kind == JVal::Array && size->items.size() == 2 && size->items[0].kind == JVal::Number &&
      size->items[1].kind == JVal::Number && std::isfinite(size->items[0].number) &&
      std::isfinite(size->items[1].number)) {
    c.width = static_cast<uint32_t>(std::clamp(size->items[0].number, 8.0, double(kMaxCameraSide)));
    c.height = static_cast<uint32_t>(std::clamp(size->items[1].number, 8.0, double(kMaxCameraSide)));
  }
  // Passed through a float because readFloat works on one. Starting from the present stride keeps
  // it when the member is missing.
  float stride = static_cast<float>(c.stride);
  readFloat(v, "stride", 0, float(kMaxCameraStride), stride);
  c.stride = static_cast<uint32_t>(stride);
  // Must follow the size, as it depends on the width. A row needs three bytes per pixel, so at
  // width 640 a stride of 1000 is raised to 1920. Zero is let through unchanged.
  if (c.stride && c.stride < c.width * 3) c.stride = c.width * 3;
  readFloat(v, "hz", 1, 120, c.hz);
  readFloat(v, "latency", 0, 500, c.latencyMs);
  const JVal* eye = v.get("eye");
  // Any other word keeps the current eye rather than counting as "left".
  if (eye && eye->kind == JVal::String && (eye->text == "left" || eye->text == "right"))
    c.rightEye = eye->text == "right";
  const JVal* room = v.get("room");
  if (room && room->kind == JVal::String && (room->text == "box" || room->text == "stripes"))
    c.stripes = room->text == "stripes";
  const JVal* calib = v.get("calibration");
  if (calib && calib->kind == JVal::Array && calib->items.size() == 4) {
    // The four numbers are two pairs of scale and offset, worked on in a copy so that one bad
    // entry rejects the whole set.
    float k[4] = {c.su, c.ou, c.sv, c.ov};
    bool good = true;
    for (size_t i = 0; i < 4; i++)
      good = good && calib->items[i].kind == JVal::Number && std::isfinite(calib->items[i].number);
    for (size_t i = 0; good && i < 4; i++)
      k[i] = static_cast<float>(std::clamp(calib->items[i].number, -10.0, 10.0));
    // A scale of zero would film nothing.
    if (good && std::fabs(k[0]) > 0.01f && std::fabs(k[2]) > 0.01f) {
      c.su = k[0];
      c.ou = k[1];
      c.sv = k[2];
      c.ov = k[3];
    }
  }
}

// "playArea": [X, Z], both sides clamped; anything else keeps the default.
void readPlayArea(const JVal* v, float (&out)[2]) {
  if (!v || v->kind != JVal::Array || v->items.size() != 2) return;
  for (const JVal& side : v->items)
    if (side.kind != JVal::Number || !std::isfinite(side.number)) return;
  // Both sides were checked first, so one bad side cannot leave the area half changed.
  for (int i = 0; i < 2; i++)
    out[i] = static_cast<float>(std::clamp(v->items[i].number, double(kMinPlayArea), double(kMaxPlayArea)));
}

}  // namespace

void readMotion(const JVal& v, Motion& m) {
  // Position and angles come before the path because its keys fall back on them.
  readVec3(v.get("position"), m.position);
  readVec3(v.get("ypr"), m.ypr);
  readBool(v, "loop", m.loop);
  const JVal* path = v.get("path");
  // Without a "path" array the motion keeps the path it has; an empty array clears it.
  if (!path || path->kind != JVal::Array) return;
  std::vector<PathKey> keys;
  for (const JVal& k : path->items) {
    // The limit counts accepted keys, so skipped entries do not use it up.
    if (keys.size() >= kMaxPathKeys) break;
    if (k.kind != JVal::Object) continue;
    const JVal* t = k.get("t");
    if (!t || t->kind != JVal::Number || !std::isfinite(t->number) || t->number < 0) continue;
    PathKey key;
    key.t = t->number;
    // A key that gives only one of position and angles takes the other from the motion itself, not
    // from the key before it. With position [0, 1, 0], a key holding only "ypr" stays at [0, 1,
    // 0].
    key.position = m.position;
    key.ypr = m.ypr;
    readVec3(k.get("position"), key.position);
    readVec3(k.get("ypr"), key.ypr);
    keys.push_back(key);
  }
  // Keys may be listed in any order. The stable sort keeps those with equal times in file order.
  std::stable_sort(keys.begin(), keys.end(), [](const PathKey& a, const PathKey& b) { return a.t < b.t; });
  m.path = keys;
}

bool readScene(const std::string& text, World& out, std::string& error) {
  JVal root;
  if (!readDocument(text, root, error)) return false;
  if (root.kind != JVal::Object) {
    error = "a scene is one JSON object";
    return false;
  }
  World w = defaultWorld();
  if (const JVal* head = root.get("head"); head && head->kind == JVal::Object) readMotion(*head, w.head);
  if (const JVal* eyes = root.get("eyes"); eyes && eyes->kind == JVal::Object) {
    // -1 lies outside the accepted range of 0 to 1, so it tells a missing "ipd" from a given 0.
    float ipd = -1;
    readFloat(*eyes, "ipd", 0, 1, ipd);
    if (ipd >= 0) {
      // An ipd of 0.064 puts the eyes at x = -0.032 and 0.032. Explicit "left" and "right" are
      // read afterwards and so win over it.
      w.eyeLeft = {-ipd / 2, 0, 0};
      w.eyeRight = {ipd / 2, 0, 0};
    }
    readVec3(eyes->get("left"), w.eyeLeft);
    readVec3(eyes->get("right"), w.eyeRight);
  }
  if (const JVal* display = root.get("display"); display && display->kind == JVal::Object) {
    readFloat(*display, "hz", 1, 1000, w.displayHz);
    readFloat(*display, "vsyncToPhotons", 0, 1, w.vsyncToPhotonsS);
    readDisplay(*display, w.display);
  }
  readBool(root, "dashboard", w.dashboard);
  if (const JVal* controllers = root.get("controllers"); controllers && controllers->kind == JVal::Object) {
    if (const JVal* l = controllers->get("left")) readController(*l, w.left);
    if (const JVal* r = controllers->get("right")) readController(*r, w.right);
  }
  if (const JVal* steam = root.get("steam"); steam && steam->kind == JVal::Object) {
    // A "steam" object replaces the default panels instead of adding to them, so an empty one
    // gives a world with no panels.
    w.steam.clear();
    for (const auto& [key, v] : steam->members) {
      // A panel's key becomes its overlay's key and name; entries with an empty key or one of 128
      // bytes or more are skipped.
      if (key.empty() || key.size() >= 128) continue;
      SteamPanel p;
      readPanel(key, v, p);
      w.steam.push_back(p);
    }
  }
  if (const JVal* camera = root.get("camera")) readCamera(*camera, w.camera);
  readPlayArea(root.get("playArea"), w.playArea);
  out = w;
  return true;
}

}  // namespace vrsim

/*
 * Takes a snapshot of the runtime's world for the wearer's view and carries it between processes.
 * takeViewSource copies the state and borrows the buffers' descriptors, viewSourceJson writes the
 * copy as text, and readViewSource rebuilds it at the other end from that text and the descriptors
 * sent beside it. Two pairings hold throughout: `from` runs parallel to the scene's overlays, and
 * an overlay's texture is an index into `textures`, whose order is also that of the descriptors.
 * The writer and the reader must agree on key names and on the order of numbers in arrays.
 */
#include "view_source.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "json.h"
#include "room_model.h"
#include "tracking.h"

using namespace tzo;

namespace vrsim {
namespace {

constexpr uint32_t kLeftIndex = 1, kRightIndex = 2;  // the controllers' tracked device indices
// Applied when taking the source and again when reading it, so a world that takeViewSource
// produced is not refused for its number of overlays.
constexpr size_t kMaxViewOverlays = 4096;

std::string num(double v) {
  // JSON has no way to write NaN or infinity, so they become 0.
  if (!std::isfinite(v)) return "0";
  char buf[32];
  // Nine significant digits bring a float back exactly. Adding 0.0 turns -0 into 0, so "-0" is not
  // written.
  std::snprintf(buf, sizeof buf, "%.9g", v + 0.0);
  return buf;
}

std::string numbers(const float* v, size_t n) {
  std::string s = "[";
  for (size_t i = 0; i < n; i++) s += (i ? ", " : "") + num(v[i]);
  return s + "]";
}

// Twelve numbers: the nine of p.m in their stored order, then the translation x, y, z. readPose
// takes them apart in the same order, so change the two together.
std::string poseJson(const Pose& p) {
  float v[12];
  std::copy(p.m, p.m + 9, v);
  v[9] = p.t.x;
  v[10] = p.t.y;
  v[11] = p.t.z;
  return numbers(v, 12);
}

// `count` finite numbers from a JSON array; false when it is anything else.
bool readNumbers(const JVal* v, size_t count, float* out) {
  if (!v || v->kind != JVal::Array || v->items.size() != count) return false;
  for (size_t i = 0; i < count; i++) {
    const JVal& item = v->items[i];
    // The limit of 1e7 also keeps later conversions to int in range. Items ahead of a bad one are
    // already in `out` when this returns false.
    if (item.kind != JVal::Number || !std::isfinite(item.number) || std::fabs(item.number) > 1e7)
      return false;
    out[i] = static_cast<float>(item.number);
  }
  return true;
}

bool readPose(const JVal* v, Pose& p) {
  // Read into a local array first, so that `p` is untouched when one of the numbers is bad.
  float n[12];
  if (!readNumbers(v, 12, n)) return false;
  std::copy(n, n + 9, p.m);
  p.t = {n[9], n[10], n[11]};
  return true;
}

// A value out of range gives the fallback and is not clamped: a width of 20000 with `hi` 16384 and
// fallback 0 becomes 0, not 16384. Fractions are cut off, so 3.9 becomes 3. The check comes before
// the cast because casting a double that does not fit is undefined.
uint32_t wholeNumber(const JVal& v, const char* key, uint32_t fallback, uint32_t hi) {
  double d = v.num(key, fallback);
  if (!std::isfinite(d) || d < 0 || d > hi) return fallback;
  return static_cast<uint32_t>(d);
}

void addDevice(wearer::Scene& s, uint32_t index, const Controller& c, double seconds) {
  // The pose is passed on even for a controller that is absent or untracked; the flag alone says
  // whether it counts.
  s.devices.push_back({index, poseAt(c.motion, seconds), c.present && c.tracked});
}

// The largest whole number a JSON number carries exactly.
constexpr double kMaxExactJsonNumber = 9007199254740992.0;

// Gives 0 for anything it cannot carry exactly. For a buffer that means unnamed pixels, which are
// uploaded every time, rather than a rounded number that might match another buffer's.
uint64_t exactNumber(const JVal& v, const char* key) {
  double d = v.num(key, 0);
  if (!std::isfinite(d) || d < 0 || d > kMaxExactJsonNumber) return 0;
  return static_cast<uint64_t>(d);
}

}  // namespace

// Both ends compute it from the same two numbers, so it need not be sent. Buffer 3 after 5
// submissions gives 3000009 ^ 5 = 3000012, and after 6 it gives 3000015.
uint64_t textureIdentity(uint64_t buffer, uint64_t submits) { return buffer * 1000003u ^ submits; }

// The descriptors in `out` are the runtime's own: they must not be closed through this source, and
// they are good only as long as the runtime keeps the buffers open.
void takeViewSource(const Runtime& rt, uint64_t nowNs, ViewSource& out) {
  out = ViewSource{};
  const World& w = rt.world;
  // One time for all the poses, so that head and controllers are seen at the same moment.
  double seconds = runtimeSeconds(rt, nowNs);
  wearer::Scene& s = out.scene;
  s.head = poseAt(w.head, seconds);
  const v3 offsets[2] = {w.eyeLeft, w.eyeRight};
  for (int e = 0; e < 2; e++) {
    // Only the eye's offset is set; the rest of toHead keeps the value it starts with.
    s.eyes[e].toHead.t = offsets[e];
    s.eyes[e].fov = {w.display.fov[e].left, w.display.fov[e].right, w.display.fov[e].top,
                     w.display.fov[e].bottom};
  }
  out.eyeW = w.display.eyeW;
  out.eyeH = w.display.eyeH;
  // The head is also a device, at index 0 and valid at all times, ahead of the two controllers.
  s.devices.push_back({0, s.head, true});
  addDevice(s, kLeftIndex, w.left, seconds);
  addDevice(s, kRightIndex, w.right, seconds);
  s.room.shown = true;
  s.room.stripes = w.camera.stripes;
  s.room.centre = kRoomCentre;
  // From buffer handle to position in out.textures, so that overlays showing the same buffer share
  // one entry and its descriptor is listed once.
  std::map<uint64_t, int> textureIndex;
  for (const auto& [handle, o] : rt.overlays) {
    if (!o.visible || s.overlays.size() >= kMaxViewOverlays) continue;
    wearer::Overlay v;
    v.key = o.key;
    v.flags = o.flags;
    v.width = o.width;
    v.transform = o.placement;
    v.relativeTo = o.relativeTo;
    std::copy(o.bounds, o.bounds + 4, v.bounds);
    std::copy(o.colour, o.colour + 3, v.colour);
    v.alpha = o.alpha;
    v.sortOrder = o.sortOrder;
    v.colorSpace = o.colorSpace;
    v.textureType = o.textureType;
    ViewPixelsFrom from;
    from.steam = o.steam;
    from.picture = o.panel.picture;
    from.steamW = o.panel.w;
    from.steamH = o.panel.h;
    // The overlay whose texture is shown: this one, or the one it borrows from. The search covers
    // all of the runtime's overlays, so a hidden one can still lend its texture. It goes one step
    // only: a lender's own textureOf is not followed.
    const Overlay* holder = &o;
    if (o.textureOf) {
      auto src = rt.overlays.find(o.textureOf);
      holder = src == rt.overlays.end() ? nullptr : &src->second;
      // The colour space describes the pixels, so it comes with the borrowed texture; placement,
      // tint and the other settings stay the overlay's own.
      if (holder) v.colorSpace = holder->colorSpace;
    }
    auto b = holder ? rt.buffers.find(holder->texture) : rt.buffers.end();
    // An overlay whose lender is gone, or which has no open buffer, is still sent, with
    // from.texture left at -1.
    if (holder && holder->texture && b != rt.buffers.end() && b->second.fd >= 0) {
      auto known = textureIndex.find(b->first);
      if (known == textureIndex.end()) {
        const Buffer& buf = b->second;
        // Filled by position in the order of ViewTexture's fields. Width, height, stride, offset
        // and format have the same type, so swapping two of them would still compile.
        ViewTexture t{buf.handle, buf.fd,          buf.width,
                      buf.height, buf.stride,      buf.offset,
                      buf.format, holder->submits, textureIdentity(buf.handle, holder->submits)};
        known = textureIndex.emplace(b->first, static_cast<int>(out.textures.size())).first;
        out.textures.push_back(t);
      }
      from.texture = known->second;
    }
    // The two lists grow together, since viewSourceJson and fillViewPixels use one index for both.
    s.overlays.push_back(v);
    out.from.push_back(from);
  }
}

// Descriptor numbers are left out, as they mean nothing in another process; a texture's position
// in the array ties it to its descriptor. Identities are left out too, because readViewSource
// works them out from buffer and submits.
std::string viewSourceJson(const ViewSource& v) {
  const wearer::Scene& s = v.scene;
  std::string j = "{\"eyeSize\": [" + std::to_string(v.eyeW) + ", " + std::to_string(v.eyeH) +
                  "], \"head\": " + poseJson(s.head) + ", \"eyes\": [";
  for (int e = 0; e < 2; e++) {
    const wearer::Fov& f = s.eyes[e].fov;
    float fov[4] = {f.left, f.right, f.top, f.bottom};
    j += std::string(e ? ", " : "") + "{\"toHead\": " + poseJson(s.eyes[e].toHead) +
         ", \"fov\": " + numbers(fov, 4) + "}";
  }
  j += "], \"devices\": [";
  for (size_t i = 0; i < s.devices.size(); i++)
    j += std::string(i ? ", " : "") + "{\"index\": " + std::to_string(s.devices[i].index) +
         ", \"pose\": " + poseJson(s.devices[i].pose) +
         ", \"valid\": " + (s.devices[i].valid ? "true" : "false") + "}";
  float centre[3] = {s.room.centre.x, s.room.centre.y, s.room.centre.z};
  j += "], \"room\": {\"shown\": " + std::string(s.room.shown ? "true" : "false") +
       ", \"stripes\": " + (s.room.stripes ? "true" : "false") + ", \"centre\": " + numbers(centre, 3) +
       "}, \"textures\": [";
  for (size_t i = 0; i < v.textures.size(); i++) {
    const ViewTexture& t = v.textures[i];
    j += std::string(i ? ", " : "") + "{\"width\": " + std::to_string(t.width) +
         ", \"height\": " + std::to_string(t.height) + ", \"stride\": " + std::to_string(t.stride) +
         ", \"offset\": " + std::to_string(t.offset) + ", \"format\": " + std::to_string(t.format) +
         ", \"buffer\": " + std::to_string(t.buffer) + ", \"submits\": " + std::to_string(t.submits) + "}";
  }
  j += "], \"overlays\": [";
  for (size_t i = 0; i < s.overlays.size(); i++) {
    const wearer::Overlay& o = s.overlays[i];
    const ViewPixelsFrom& f = v.from[i];
    j +=
        std::string(i ? ", " : "") + "{\"key\": " + jsonEscape(o.key) +
        ", \"flags\": " + std::to_string(o.flags) + ", \"width\": " + num(o.width) +
        ", \"transform\": " + poseJson(o.transform) + ", \"relativeTo\": " +
        std::to_string(static_cast<int64_t>(o.relativeTo == wearer::Overlay::kAbsolute ? -1 : o.relativeTo)) +
        ", \"bounds\": " + numbers(o.bounds, 4) + ", \"colour\": " + numbers(o.colour, 3) +
        ", \"alpha\": " + num(o.alpha) + ", \"sortOrder\": " + std::to_string(o.sortOrder) +
        ", \"colorSpace\": " + std::to_string(o.colorSpace) +
        ", \"textureType\": " + std::to_string(o.textureType) +
        ", \"texture\": " + std::to_string(f.texture) + ", \"steam\": " + (f.steam ? "true" : "false") +
        ", \"picture\": " + jsonEscape(f.picture) + ", \"steamSize\": [" + std::to_string(f.steamW) + ", " +
        std::to_string(f.steamH) + "]}";
  }
  return j + "]}";
}

// Strict about the frame and lenient about its contents: a missing head, eye or list refuses the
// whole world, while a bad device or overlay is dropped and most other bad values are replaced by
// defaults. On false no descriptor has been taken, so the caller still has to close them all.
bool readViewSource(const std::string& json, const std::vector<int>& fds, ViewSource& out,
                    std::string& error) {
  out = ViewSource{};
  JVal root;
  if (!readDocument(json, root, error)) return false;
  float size[2];
  const JVal* eyes = root.get("eyes");
  const JVal* textures = root.get("textures");
  const JVal* overlays = root.get("overlays");
  if (root.kind != JVal::Object || !readNumbers(root.get("eyeSize"), 2, size) ||
      !readPose(root.get("head"), out.scene.head) || !eyes || eyes->kind != JVal::Array ||
      eyes->items.size() != 2 || !textures || textures->kind != JVal::Array || !overlays ||
      overlays->kind != JVal::Array || overlays->items.size() > kMaxViewOverlays) {
    error = "the view's world is incomplete";
    return false;
  }
  out.eyeW = static_cast<int>(size[0]);
  out.eyeH = static_cast<int>(size[1]);
  for (int e = 0; e < 2; e++) {
    float f[4] = {0, 0, 0, 0};
    if (!readPose(eyes->items[e].get("toHead"), out.scene.eyes[e].toHead) ||
        !readNumbers(eyes->items[e].get("fov"), 4, f)) {
      error = "an eye is incomplete";
      return false;
    }
    out.scene.eyes[e].fov = {f[0], f[1], f[2], f[3]};
  }
  // Devices are optional. One without a readable pose is left out, and one without a usable index
  // gets 0xFFFFFFFF.
  if (const JVal* devices = root.get("devices"); devices && devices->kind == JVal::Array)
    for (const JVal& d : devices->items) {
      wearer::TrackedPose t;
      t.index = wholeNumber(d, "index", 0xFFFFFFFFu, 0xFFFFFFFFu);
      const JVal* valid = d.get("valid");
      t.valid = valid && valid->kind == JVal::Bool && valid->boolean;
      if (readPose(d.get("pose"), t.pose)) out.scene.devices.push_back(t);
    }
  if (const JVal* room = root.get("room"); room && room->kind == JVal::Object) {
    const JVal* shown = room->get("shown");
    const JVal* stripes = room->get("stripes");
    // The defaults differ: the room is shown unless the world says false, and the stripes are off
    // unless it says true.
    out.scene.room.shown = !shown || shown->kind != JVal::Bool || shown->boolean;
    out.scene.room.stripes = stripes && stripes->kind == JVal::Bool && stripes->boolean;
    readVec3(room->get("centre"), out.scene.room.centre);
  }
  // Checked before the first descriptor is stored. Nothing after this point returns false, so
  // ownership passes either whole or not at all.
  if (textures->items.size() != fds.size()) {
    error = "the view's world names " + std::to_string(textures->items.size()) + " textures but " +
            std::to_string(fds.size()) + " came";
    return false;
  }
  for (size_t i = 0; i < fds.size(); i++) {
    const JVal& t = textures->items[i];
    ViewTexture v;
    v.fd = fds[i];
    // A bad width, height or stride becomes 0, which mapTexture then refuses, so the overlay is
    // reported while the rest of the scene is still drawn. The limits also keep width * 4 within
    // 32 bits.
    v.width = wholeNumber(t, "width", 0, 16384);
    v.height = wholeNumber(t, "height", 0, 16384);
    v.stride = wholeNumber(t, "stride", 0, 1u << 20);
    v.offset = wholeNumber(t, "offset", 0, 0x7fffffffu);
    v.format = wholeNumber(t, "format", 0, 0xffffffffu);
    // Which submission these pixels are, so that a renderer kept from one world to the next
    // uploads a texture only when it is new; unnamed pixels (identity 0) are always uploaded.
    v.buffer = exactNumber(t, "buffer");
    v.submits = exactNumber(t, "submits");
    v.identity = v.buffer ? textureIdentity(v.buffer, v.submits) : 0;
    out.textures.push_back(v);
  }
  for (const JVal& o : overlays->items) {
    wearer::Overlay v;
    ViewPixelsFrom f;
    const JVal* key = o.get("key");
    // Skipping here, before either push at the end of the loop, keeps the overlays and `from` in
    // step.
    if (!key || key->kind != JVal::String || !readPose(o.get("transform"), v.transform)) continue;
    v.key = key->text;
    v.flags = wholeNumber(o, "flags", 0, 0xffffffffu);
    v.width = static_cast<float>(o.num("width", 1));
    if (!std::isfinite(v.width) || v.width <= 0) v.width = 1;
    double rel = o.num("relativeTo", -1);
    // Only 0 to 63 is kept as a device index; any other number means a placement that is not
    // relative to a device.
    v.relativeTo = rel >= 0 && rel < 64 ? static_cast<uint32_t>(rel) : wearer::Overlay::kAbsolute;
    // The result is ignored on purpose: with the array missing or of the wrong length, the overlay
    // keeps the values it was created with.
    readNumbers(o.get("bounds"), 4, v.bounds);
    readNumbers(o.get("colour"), 3, v.colour);
    v.alpha = static_cast<float>(o.num("alpha", 1));
    v.sortOrder = wholeNumber(o, "sortOrder", 0, 0xffffffffu);
    v.colorSpace = static_cast<int32_t>(wholeNumber(o, "colorSpace", 0, 2));
    v.textureType = static_cast<int32_t>(o.num("textureType", 8));
    double texture = o.num("texture", -1);
    // An index outside the list becomes -1, which lets fillViewPixels index its mappings without a
    // check of its own. With 2 textures, 1 is kept and 2 is not.
    f.texture =
        texture >= 0 && texture < static_cast<double>(out.textures.size()) ? static_cast<int>(texture) : -1;
    const JVal* steam = o.get("steam");
    f.steam = steam && steam->kind == JVal::Bool && steam->boolean;
    const JVal* picture = o.get("picture");
    if (picture && picture->kind == JVal::String) f.picture = picture->text;
    float steamSize[2] = {0, 0};
    // Unless both sides are within 1 to 16384 the size stays 0 x 0, and fillViewPixels then makes
    // no picture for the overlay.
    if (readNumbers(o.get("steamSize"), 2, steamSize) && steamSize[0] >= 1 && steamSize[1] >= 1 &&
        steamSize[0] <= 16384 && steamSize[1] <= 16384) {
      f.steamW = static_cast<int>(steamSize[0]);
      f.steamH = static_cast<int>(steamSize[1]);
    }
    out.scene.overlays.push_back(v);
    out.from.push_back(f);
  }
  return true;
}

}  // namespace vrsim

/*
 * Changes overlays in the runtime's table from command options. Placing one overlay works on a
 * copy that replaces the original once every option has been accepted. Placing a box reads all its
 * options first, then finds or creates one overlay per face, plus one for the video, and points
 * them at the source overlay's texture. Their poses are the box's pose in the controller's frame
 * multiplied by each face's own, so the whole box follows the hand.
 */
#include "placement.h"

#include <openvr.h>

#include <cmath>
#include <cstdlib>

#include "ctl_text.h"
#include "json.h"

using namespace tzo;

namespace vrsim {
namespace {

using namespace ctl;

constexpr uint32_t kHeadIndex = 0, kLeftIndex = 1, kRightIndex = 2;  // tracked device indices
constexpr int kFaceNumbers = 18;  // centre, u, v, n, sizeU, sizeV, x, y, w, h
constexpr const char* kFaceNames[6] = {"front", "back", "right", "left", "top", "bottom"};
// gizmod's face images: each eye's image w + 14 pixels after the other's, a 3-pixel rendered border
// and 7 pixels from the slot's edge. The faces show the image with that 7-pixel margin, so that the
// two eyes' halves of the bounds are exactly each eye's image.
constexpr float kFaceMargin = 7;

// Writes the index only when the name is known, so the caller can pass a field directly and keep
// its value on failure.
bool deviceNamed(const std::string& s, uint32_t& index) {
  if (s == "head")
    index = kHeadIndex;
  else if (s == "left")
    index = kLeftIndex;
  else if (s == "right")
    index = kRightIndex;
  else if (s == "world")
    index = kAbsolutePlacement;
  else
    return false;
  return true;
}

// A pose whose rotation's columns are u, v, n, at `centre`.
Pose frame(v3 u, v3 v, v3 n, v3 centre) {
  Pose p;
  const v3 cols[3] = {u, v, n};
  for (int c = 0; c < 3; c++) {
    p.m[c] = cols[c].x;
    p.m[3 + c] = cols[c].y;
    p.m[6 + c] = cols[c].z;
  }
  p.t = centre;
  return p;
}

}  // namespace

CtlReply placeOverlay(Runtime& rt, const std::vector<std::string>& a) {
  static const char* usage =
      "usage: place KEY [--like KEY] [--at X Y Z] [--offset DX] [--ypr YAW PITCH ROLL] [--width M] [--bounds U0 V0 U1 V1] "
      "[--sort N] [--stereo|--mono] [--on world|head|left|right] [--colour R G B] [--alpha A] "
      "[--show|--hide]";
  if (a.size() < 2) return fail(usage);
  Overlay* o = overlayByKey(rt, a[1]);
  if (!o) return fail("no overlay " + a[1]);
  // Options change this copy, so a bad one at the end of the command leaves the overlay as it was.
  Overlay next = *o;
  // Options apply from left to right, and a later one builds on or overrides an earlier one. For
  // example, --like A --offset 0.5 lands half a metre along A's x axis, while --offset 0.5 --like
  // A lands on A itself.
  for (size_t i = 2; i < a.size(); i++) {
    const std::string& opt = a[i];
    float v[4];
    if (opt == "--like" && i + 1 < a.size()) {
      const Overlay* like = overlayByKey(rt, a[++i]);
      if (!like) return fail("no overlay " + a[i]);
      next.placement = like->placement;
      next.relativeTo = like->relativeTo;
      next.width = like->width;
    } else if (opt == "--at" && parseFloats(a, i + 1, 3, v)) {
      // Replaces the position and keeps the rotation; --ypr below does the reverse.
      next.placement.t = {v[0], v[1], v[2]};
      i += 3;
    } else if (opt == "--offset" && parseFloats(a, i + 1, 1, v)) {
      // Along the overlay's own x axis: a part of another overlay's width, after --like.
      next.placement = next.placement * poseFrom(quat{}, {v[0], 0, 0});
      i++;
    } else if (opt == "--ypr" && parseFloats(a, i + 1, 3, v)) {
      next.placement = poseFrom(quatFromYpr({v[0], v[1], v[2]}), next.placement.t);
      i += 3;
    } else if (opt == "--width" && parseFloats(a, i + 1, 1, v) && v[0] > 0) {
      next.width = v[0];
      // Equal edges would leave an empty picture and are refused. Reversed ones are accepted and
      // mirror it: V0 = 1 with V1 = 0 turns it upside down.
      i++;
    } else if (opt == "--bounds" && parseFloats(a, i + 1, 4, v) && std::fabs(v[0]) <= 16 &&
               std::fabs(v[1]) <= 16 && std::fabs(v[2]) <= 16 && std::fabs(v[3]) <= 16 && v[0] != v[2] &&
               v[1] != v[3]) {
      std::copy(v, v + 4, next.bounds);
      i += 4;
    } else if (opt == "--sort" && parseFloats(a, i + 1, 1, v) && v[0] >= 0 && v[0] == std::floor(v[0])) {
      next.sortOrder = static_cast<uint32_t>(v[0]);
      i++;
    } else if (opt == "--stereo" || opt == "--mono") {
      // Both side-by-side flags are cleared first, so --mono leaves neither and --stereo also
      // replaces a crossed setting.
      next.flags &= ~static_cast<uint32_t>(vr::VROverlayFlags_SideBySide_Parallel |
                                           vr::VROverlayFlags_SideBySide_Crossed);
      if (opt == "--stereo") next.flags |= vr::VROverlayFlags_SideBySide_Parallel;
    } else if (opt == "--on" && i + 1 < a.size() && deviceNamed(a[i + 1], next.relativeTo)) {
      i++;
    } else if (opt == "--colour" && parseFloats(a, i + 1, 3, v) && v[0] >= 0 && v[0] <= 1 && v[1] >= 0 &&
               v[1] <= 1 && v[2] >= 0 && v[2] <= 1) {
      std::copy(v, v + 3, next.colour);
      i += 3;
    } else if (opt == "--alpha" && parseFloats(a, i + 1, 1, v) && v[0] >= 0 && v[0] <= 1) {
      next.alpha = v[0];
      i++;
    } else if (opt == "--show" || opt == "--hide") {
      next.visible = opt == "--show";
    } else {
      return fail(usage);
    }
  }
  *o = next;
  return done(overlayJson(*o));
}

CtlReply placeBox(Runtime& rt, const std::vector<std::string>& a) {
  static const char* usage =
      "usage: place-box KEY --status FILE [--hand left|right] [--rot W X Y Z] [--centre X Y Z] (the control "
      "command reads the status file and sends --tex W H --faces NUMBERS)";
  if (a.size() < 2) return fail(usage);
  Overlay* source = overlayByKey(rt, a[1]);
  if (!source) return fail("no overlay " + a[1]);
  uint32_t hand = kRightIndex;
  quat rot;
  v3 centre;
  // These starting values mean "not given": a tex width below 1 ends in the usage line, and a
  // negative video or a zero screen size skips the video overlay.
  float tex[2] = {0, 0};
  float video[2] = {-1, -1}, screen[5] = {0, 0, 0, 0, 0};
  std::vector<float> faces;
  for (size_t i = 2; i < a.size(); i++) {
    const std::string& opt = a[i];
    float v[4];
    if (opt == "--hand" && i + 1 < a.size() && (a[i + 1] == "left" || a[i + 1] == "right")) {
      hand = a[++i] == "left" ? kLeftIndex : kRightIndex;
    } else if (opt == "--rot" && parseFloats(a, i + 1, 4, v)) {
      rot = qnorm({v[0], v[1], v[2], v[3]});
      i += 4;
    } else if (opt == "--centre" && parseFloats(a, i + 1, 3, v)) {
      centre = {v[0], v[1], v[2]};
      i += 3;
    } else if (opt == "--tex" && parseFloats(a, i + 1, 2, tex) && tex[0] >= 1 && tex[1] >= 1) {
      i += 2;
    } else if (opt == "--video" && parseFloats(a, i + 1, 2, video) && video[0] >= 0 && video[1] >= 0) {
      i += 2;
    } else if (opt == "--screen" && parseFloats(a, i + 1, 5, screen) && screen[3] > 0 && screen[4] > 0) {
      i += 5;
    } else if (opt == "--faces" && i + 1 < a.size()) {
      const char* p = a[++i].c_str();
      char* end = nullptr;
      // strtof skips the spaces between numbers and leaves end at p when no number follows, which
      // ends the loop. Text it cannot read therefore shows up as a wrong count below.
      for (float f = std::strtof(p, &end); end != p; f = std::strtof(p, &end)) {
        if (!std::isfinite(f) || std::fabs(f) > 1e6f) return fail("place-box: a face number is out of range");
        faces.push_back(f);
        p = end;
      }
    } else {
      return fail(usage);
    }
  }
  // Six faces of 18 numbers, 108 in all, no more and no fewer.
  if (faces.size() != 6 * kFaceNumbers || tex[0] < 1) return fail(usage);
  Pose body = poseFrom(rot, centre);
  std::string j = "{\"source\": " + jsonEscape(source->key) + ", \"faces\": [";
  // Finds the overlay with this key or creates it under the server's pid, so repeating the command
  // updates the same overlays. Null when the key is too long or the table is full.
  auto faceOverlay = [&](const std::string& key) -> Overlay* {
    if (key.size() >= vr::k_unVROverlayMaxKeyLength) return nullptr;
    if (Overlay* o = overlayByKey(rt, key)) return o;
    if (rt.overlays.size() >= kMaxOverlays) return nullptr;
    Overlay fresh;
    fresh.handle = rt.nextOverlayHandle++;
    fresh.key = key;
    fresh.name = key;
    fresh.ownerPid = rt.serverPid;
    return &(rt.overlays[fresh.handle] = fresh);
  };
  // The player in the hand lies in front of the interface: the video one sort step above the Steam
  // overlays' usual order and the faces, which hold the screen's glass over it, one above that.
  if (video[0] >= 0 && screen[3] > 0) {
    Overlay* o = faceOverlay(source->key + ".box.video");
    if (!o) return fail("place-box: cannot make the video's overlay");
    o->textureOf = source->handle;
    o->texW = static_cast<uint32_t>(tex[0]);
    o->texH = static_cast<uint32_t>(tex[1]);
    o->relativeTo = hand;
    o->placement = body * poseFrom(quat{}, {screen[0], screen[1], screen[2]});
    o->width = 2 * screen[3];
    // The first of the two copies; its first row is the picture's top.
    o->bounds[0] = video[0] / tex[0];
    o->bounds[1] = video[1] / tex[1];
    o->bounds[2] = (video[0] + 320) / tex[0];
    o->bounds[3] = (video[1] + 240) / tex[1];
    o->flags = source->flags & vr::VROverlayFlags_IsPremultiplied;
    o->sortOrder = 1;
    o->visible = true;
  }
  for (int f = 0; f < 6; f++) {
    const float* n = &faces[static_cast<size_t>(f) * kFaceNumbers];
    float sizeU = n[12], x = n[14], y = n[15], w = n[16], h = n[17];
    // Written as negated tests so that NaN fails too. The width calculation below divides by w.
    if (!(w >= 1) || !(h >= 1) || !(sizeU > 0))
      return fail(std::string("place-box: face ") + kFaceNames[f] + " has no image");
    std::string key = source->key + ".box." + kFaceNames[f];
    if (key.size() >= vr::k_unVROverlayMaxKeyLength)
      return fail("place-box: the key " + key + " is too long");
    Overlay* o = overlayByKey(rt, key);
    if (!o) {
      if (rt.overlays.size() >= kMaxOverlays) return fail("too many overlays");
      Overlay fresh;
      fresh.handle = rt.nextOverlayHandle++;
      fresh.key = key;
      fresh.name = key;
      fresh.ownerPid = rt.serverPid;
      o = &(rt.overlays[fresh.handle] = fresh);
    }
    o->textureOf = source->handle;
    o->texW = static_cast<uint32_t>(tex[0]);
    o->texH = static_cast<uint32_t>(tex[1]);
    o->relativeTo = hand;
    o->placement =
        body * frame({n[3], n[4], n[5]}, {n[6], n[7], n[8]}, {n[9], n[10], n[11]}, {n[0], n[1], n[2]});
    // The quad grows by the margin on both sides so that the image keeps its size on the face:
    // with w = 100 and sizeU = 0.05 the width is 0.05 * 114 / 100 = 0.057.
    o->width = sizeU * (w + 2 * kFaceMargin) / w;
    // Texture rows run up the face (the daemon draws in GL rows): the quad's top shows the larger v.
    o->bounds[0] = (x - kFaceMargin) / tex[0];
    o->bounds[2] = (x + 2 * w + 14 + kFaceMargin) / tex[0];
    o->bounds[1] = (y + h + kFaceMargin) / tex[1];
    o->bounds[3] = (y - kFaceMargin) / tex[1];
    // Replaces the flags outright: each face is a stereo pair, and whether its colours are
    // premultiplied follows from the source, whose texture it shows.
    o->flags = vr::VROverlayFlags_SideBySide_Parallel | (source->flags & vr::VROverlayFlags_IsPremultiplied);
    o->sortOrder = 2;
    o->visible = true;
    j += std::string(f ? ", " : "") + overlayJson(*o);
  }
  return done(j + "]}");
}

}  // namespace vrsim

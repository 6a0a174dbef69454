/*
 * Moves the focused card held in the runtime, either by number or step, or by casting a ray from
 * one eye through a point of its picture. The ray is met with the main window's plane, the hit
 * becomes a pixel of the window's picture, and the layout tells which card holds that pixel. Both
 * commands share focusCard and focusMoves, and a move is counted when the card really changes.
 */
#include "focus.h"

#include <cmath>

#include "ctl_text.h"
#include "steam_layout.h"
#include "view_source.h"
#include "wearer_view.h"

namespace vrsim {

using namespace ctl;

namespace {

constexpr const char* kMainKey = "valve.steam.gamepadui.main";

// The main window's card that the eye sees at (x, y), fractions of its picture from the top
// left; -1 when the ray meets no card (or no main window is shown).
int cardSeenAt(const Runtime& rt, uint64_t nowNs, int eye, float x, float y) {
  ViewSource src;
  takeViewSource(rt, nowNs, src);
  const wearer::Fov& fov = src.scene.eyes[eye].fov;
  Pose from = wearer::eyePose(src.scene, eye);
  // A point on the plane one unit ahead of the eye (-z). With fov.left -1 and fov.right 1, x =
  // 0.75 gives 0.5. The y term is subtracted because the picture's rows run down while the eye's y
  // runs up.
  v3 local{fov.left + x * (fov.right - fov.left), fov.top - y * (fov.top - fov.bottom), -1};
  v3 dir{from.m[0] * local.x + from.m[1] * local.y + from.m[2] * local.z,
         from.m[3] * local.x + from.m[4] * local.y + from.m[5] * local.z,
         from.m[6] * local.x + from.m[7] * local.y + from.m[8] * local.z};
  for (size_t i = 0; i < src.scene.overlays.size(); i++) {
    const wearer::Overlay& o = src.scene.overlays[i];
    Pose at;
    // The first overlay to pass these tests decides the answer, hit or miss. steamW of at least 1
    // also keeps the divisions by w below valid.
    if (o.key != kMainKey || !o.visible || src.from[i].steamW < 1 || !wearer::overlayPose(src.scene, o, at)) continue;
    v3 right{at.m[0], at.m[3], at.m[6]}, up{at.m[1], at.m[4], at.m[7]}, normal{at.m[2], at.m[5], at.m[8]};
    float along = dot(dir, normal);
    if (std::fabs(along) < 1e-6f) return -1;
    float t = dot(at.t - from.t, normal) / along;
    // The plane lies behind the eye, so the ray going forward does not reach it.
    if (t <= 0) return -1;
    v3 hit = from.t + dir * t - at.t;
    float w = static_cast<float>(src.from[i].steamW), h = static_cast<float>(src.from[i].steamH);
    // From an offset about the overlay's centre to pixels: a hit a quarter of the width to the
    // right lands at 0.75 * w. The overlay's height follows from its width and the picture's
    // aspect.
    float sx = (dot(hit, right) / o.width + 0.5f) * w, sy = (0.5f - dot(hit, up) / (o.width * h / w)) * h;
    tzo::SteamLayout l = tzo::steamLayout(kMainKey, src.from[i].steamW, src.from[i].steamH);
    for (size_t c = 0; c < l.cards.size(); c++) {
      const tzo::LayoutRect& r = l.cards[c];
      if (sx >= r.x && sx < r.x + r.w && sy >= r.y && sy < r.y + r.h) return static_cast<int>(c);
    }
    return -1;
  }
  return -1;
}

}  // namespace

CtlReply focusAt(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  float v[2];
  if (a.size() != 4 || (a[1] != "left" && a[1] != "right") || !parseFloats(a, 2, 2, v) || v[0] < 0 || v[0] > 1 ||
      v[1] < 0 || v[1] > 1)
    return fail("usage: focus-at left|right X Y (fractions of the eye's picture from its top left)");
  int card = cardSeenAt(rt, nowNs, a[1] == "left" ? 0 : 1, v[0], v[1]);
  if (card >= 0 && card != rt.focusCard) {
    rt.focusCard = card;
    rt.focusMoves++;
  }
  return done("{\"focus\": " + std::to_string(rt.focusCard) + ", \"hit\": " + std::to_string(card) +
              ", \"moves\": " + std::to_string(rt.focusMoves) + "}");
}

CtlReply focusCommand(Runtime& rt, const std::vector<std::string>& a) {
  int cards = tzo::mainWindowCards();
  if (a.size() > 2) return fail("usage: focus [N|next|prev]");
  if (a.size() == 2) {
    float n = 0;
    int to = rt.focusCard;
    // Both steps wrap: with 5 cards, next from 4 gives 0, and prev from 0 gives (0 + 5 - 1) % 5 =
    // 4.
    if (a[1] == "next")
      to = (rt.focusCard + 1) % cards;
    else if (a[1] == "prev")
      to = (rt.focusCard + cards - 1) % cards;
    else if (parseFloat(a[1], n) && n >= 0 && n < static_cast<float>(cards) && n == static_cast<float>(static_cast<int>(n)))
      to = static_cast<int>(n);
    else
      return fail("focus: a card 0.." + std::to_string(cards - 1) + ", next or prev");
    if (to != rt.focusCard) rt.focusMoves++;
    rt.focusCard = to;
  }
  return done("{\"focus\": " + std::to_string(rt.focusCard) + ", \"cards\": " + std::to_string(cards) +
              ", \"moves\": " + std::to_string(rt.focusMoves) + "}");
}

}  // namespace vrsim

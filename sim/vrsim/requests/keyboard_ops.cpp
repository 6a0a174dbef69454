// The virtual keyboard as vrsim answers an application: shown for one of its overlays or for
// itself, one at a time, its text read back after `ctl keyboard` typed it.
#include <openvr.h>

#include "answers.h"

namespace vrsim {

bool answerShowKeyboard(RequestContext& s, const ShowKeyboardRequest& q, ShowKeyboardReply& a) {
  Runtime& rt = s.rt;
  Keyboard& k = rt.keyboard;
  a.error = vr::VROverlayError_None;
  auto it = rt.overlays.find(q.overlay);
  if (!rt.compositorUp) {
    a.error = vr::VROverlayError_RequestFailed;
  } else if (q.overlay != 0 && it == rt.overlays.end()) {
    a.error = vr::VROverlayError_UnknownOverlay;
  } else if (q.overlay != 0 && it->second.owner != s.c.id) {
    a.error = vr::VROverlayError_PermissionDenied;
  } else if (k.shown && k.owner != s.c.id && rt.clients.count(k.owner)) {
    a.error = vr::VROverlayError_KeyboardAlreadyInUse;
  }
  if (a.error != vr::VROverlayError_None) return true;
  k = {};
  k.shown = true;
  k.owner = s.c.id;
  k.overlay = q.overlay;
  k.userValue = q.userValue;
  k.charMax = q.charMax;
  k.minimal = (q.flags & 1u) != 0;  // KeyboardFlag_Minimal
  k.text = q.existing.substr(0, kMaxKeyboardText);
  return true;
}

bool answerKeyboardText(RequestContext& s, const KeyboardTextRequest&, KeyboardTextReply& a) {
  if (s.rt.keyboard.owner == s.c.id) a.text = s.rt.keyboard.text;
  return true;
}

bool answerHideKeyboard(RequestContext& s, const HideKeyboardRequest&, HideKeyboardReply&) {
  if (s.rt.keyboard.owner == s.c.id) s.rt.keyboard.shown = false;
  return true;
}

}  // namespace vrsim

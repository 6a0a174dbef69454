/*
 * Turns control commands into the input events an application would get from a wearer, and puts
 * them on the queues it reads. Scrolling checks that the overlay asks for the kind of event before
 * queueing one. Typing works on the runtime's single keyboard state: it appends to the text,
 * queues an event per character, and may then close the keyboard. Keyboard events go through one
 * helper that picks the queue.
 */
#include "input_ctl.h"

#include <algorithm>
#include <cmath>

#include "ctl_text.h"
#include "json.h"
#include "utf8.h"

namespace vrsim {
namespace {

// OpenVR's scroll events and the overlay flags that ask for them.
constexpr uint32_t kScrollDiscrete = 305, kScrollSmooth = 309;
constexpr uint32_t kDiscreteFlag = 1u << 6, kSmoothFlag = 1u << 17;
constexpr uint32_t kKeyboardClosed = 1200, kKeyboardCharInput = 1201, kKeyboardDone = 1202;

// VREvent_Keyboard_t.
struct KeyboardEvent {
  char input[8];
  uint64_t userValue;
  uint64_t overlay;
};

// A keyboard event where the application reads it: its overlay's queue, else its own.
void queueKeyboardEvent(Runtime& rt, const Keyboard& k, uint32_t type, const std::string& input, uint64_t nowNs) {
  // Zeroed first, as copy() writes no terminator: at most 7 bytes are taken, so the eighth stays
  // NUL.
  KeyboardEvent e{};
  input.copy(e.input, sizeof e.input - 1);
  e.userValue = k.userValue;
  e.overlay = k.overlay;
  auto o = rt.overlays.find(k.overlay);
  auto c = rt.clients.find(k.owner);
  // An overlay that is gone falls back to the owner's queue; with no such client either, the event
  // is dropped.
  if (k.overlay != 0 && o != rt.overlays.end()) {
    queueOverlayEvent(o->second, type, nowNs, &e, sizeof e);
  } else if (c != rt.clients.end()) {
    queueEvent(c->second, type, 0, nowNs, &e, sizeof e);
  }
}

size_t characters(const std::string& text) {
  size_t n = 0;
  // Steps by at least one byte, so a sequence length of 0 cannot stall the loop.
  for (size_t i = 0; i < text.size(); i += std::max<size_t>(1, utf8SequenceLength(text, i))) n++;
  return n;
}

}  // namespace

CtlReply scroll(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  static const char* usage = "usage: scroll KEY DX DY [--discrete|--smooth]";
  float delta[2];
  if ((a.size() != 4 && a.size() != 5) || !ctl::parseFloats(a, 2, 2, delta)) return ctl::fail(usage);
  bool discrete = a.size() == 5 && a[4] == "--discrete", smooth = a.size() == 5 && a[4] == "--smooth";
  if (a.size() == 5 && !discrete && !smooth) return ctl::fail(usage);
  Overlay* o = overlayByKey(rt, a[1]);
  if (!o || o->steam) return ctl::fail("no application overlay " + a[1]);
  // Without an option the overlay's flags choose, and smooth is taken only when discrete is not
  // asked for.
  if (!discrete && !smooth) {
    discrete = (o->flags & kDiscreteFlag) != 0;
    smooth = !discrete && (o->flags & kSmoothFlag) != 0;
  }
  // With neither kind chosen this holds the smooth flag, but the test below fails on the missing
  // kind first.
  uint32_t wanted = discrete ? kDiscreteFlag : kSmoothFlag;
  if (!(discrete || smooth) || !(o->flags & wanted))
    return ctl::fail("overlay " + a[1] + " does not ask for " + (smooth ? "smooth" : discrete ? "discrete" : "any") +
                     " scroll events (its flags SendVRDiscreteScrollEvents, SendVRSmoothScrollEvents)");
  // The whole overlay is the viewport: a controller's pointer scrolls what it points at.
  struct {
    float xdelta, ydelta;
    uint32_t unused;
    float viewportscale;
    uint32_t cursorIndex;
  } data{delta[0], delta[1], 0u, 1.0f, 0u};
  queueOverlayEvent(*o, discrete ? kScrollDiscrete : kScrollSmooth, nowNs, &data, sizeof data);
  return ctl::done("{\"queued\": " + std::to_string(o->events.size()) + ", \"event\": \"" +
                   (discrete ? "VREvent_ScrollDiscrete" : "VREvent_ScrollSmooth") + "\"}");
}

CtlReply keyboard(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  static const char* usage = "usage: keyboard [TEXT] [--done|--close]";
  Keyboard& k = rt.keyboard;
  std::string text;
  bool done = false, close = false, typed = false;
  // The text and one closing option may come in either order. --done and --close exclude each
  // other, and a word starting with "--" is not taken as text.
  for (size_t i = 1; i < a.size(); i++) {
    if (a[i] == "--done" && !close) {
      done = true;
    } else if (a[i] == "--close" && !done) {
      close = true;
    } else if (!typed && a[i].compare(0, 2, "--") != 0) {
      text = a[i];
      typed = true;
    } else {
      return ctl::fail(usage);
    }
  }
  // A keyboard whose owner is no longer among the clients counts as closed, even while its shown
  // flag is set.
  bool open = k.shown && rt.clients.count(k.owner);
  if (a.size() > 1 && !open) return ctl::fail("no keyboard is shown");
  // Whole characters, while the keyboard takes more.
  for (size_t i = 0; i < text.size();) {
    size_t n = std::max<size_t>(1, utf8SequenceLength(text, i));
    std::string ch = text.substr(i, n);
    i += n;
    // charMax counts characters, 0 meaning no such limit, while kMaxKeyboardText counts bytes.
    // What does not fit is dropped without an error: with charMax 3 and "ab" present, typing "cde"
    // adds only "c".
    if ((k.charMax && characters(k.text) >= k.charMax) || k.text.size() + ch.size() > kMaxKeyboardText) break;
    k.text += ch;
    if (!k.minimal) queueKeyboardEvent(rt, k, kKeyboardCharInput, ch, nowNs);
  }
  // Queued after the characters, so the application reads the typed text before the keyboard's
  // end. The text itself is kept and still appears in the reply.
  if (done || close) {
    queueKeyboardEvent(rt, k, done ? kKeyboardDone : kKeyboardClosed, "", nowNs);
    k.shown = false;
  }
  return ctl::done("{\"shown\": " + ctl::boolText(k.shown && rt.clients.count(k.owner)) +
                   ", \"overlay\": " + std::to_string(k.overlay) + ", \"text\": " + jsonEscape(k.text) + "}");
}

}  // namespace vrsim

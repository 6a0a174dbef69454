#include "input_ctl.h"

#include <cmath>

#include "ctl_text.h"

namespace vrsim {
namespace {

// OpenVR's scroll events and the overlay flags that ask for them.
constexpr uint32_t kScrollDiscrete = 305, kScrollSmooth = 309;
constexpr uint32_t kDiscreteFlag = 1u << 6, kSmoothFlag = 1u << 17;

}  // namespace

CtlReply scroll(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  static const char* usage = "usage: scroll KEY DX DY [--discrete|--smooth]";
  float delta[2];
  if ((a.size() != 4 && a.size() != 5) || !ctl::parseFloats(a, 2, 2, delta)) return ctl::fail(usage);
  bool discrete = a.size() == 5 && a[4] == "--discrete", smooth = a.size() == 5 && a[4] == "--smooth";
  if (a.size() == 5 && !discrete && !smooth) return ctl::fail(usage);
  Overlay* o = overlayByKey(rt, a[1]);
  if (!o || o->steam) return ctl::fail("no application overlay " + a[1]);
  if (!discrete && !smooth) {
    discrete = (o->flags & kDiscreteFlag) != 0;
    smooth = !discrete && (o->flags & kSmoothFlag) != 0;
  }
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

}  // namespace vrsim

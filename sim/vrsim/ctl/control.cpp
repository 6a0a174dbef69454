/*
 * Carries out one command, given as a list of words, on the runtime's world and answers with a
 * CtlReply. runControl picks a handler by the first word; the handler checks its arguments, finds
 * the overlay or controller it names, changes Runtime and answers through done with JSON or
 * through fail with a line of error. Commands that change the pose or the controllers answer with
 * the full state. capture and view also attach duplicated descriptors, so that pixels are handled
 * in the calling process.
 */
#include "control.h"

#include <openvr.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "json.h"
#include "ctl_text.h"
#include "input_ctl.h"
#include "names.h"
#include "placement.h"
#include "focus.h"
#include "view_source.h"

#include "notifications_ctl.h"
#include "settings_ctl.h"

using namespace tzo;

namespace vrsim {
namespace ctl {

std::string num(double v) {
  // JSON has no notation for infinity or NaN, so they become null.
  if (!std::isfinite(v)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v + 0.0);  // no "-0"
  return buf;
}

// Appended piece by piece: GCC 12 at -O3 takes a literal + temporary string for an overlapping copy.
std::string vec(v3 v) {
  std::string s = "[";
  s.append(num(v.x)).append(", ").append(num(v.y)).append(", ").append(num(v.z)).append("]");
  return s;
}

std::string boolText(bool b) { return b ? "true" : "false"; }

CtlReply fail(const std::string& message) { return {false, message, {}}; }

CtlReply done(const std::string& json) { return {true, json, {}}; }

bool parseFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it can't use, so the end must be the string's own: "1.5m"
  // and "abc" are refused. Values beyond a million either way are refused too, and `out` is
  // written only on success.
  if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
  out = static_cast<float>(v);
  return true;
}

// Parses args[from..] as `count` numbers.
bool parseFloats(const std::vector<std::string>& args, size_t from, size_t count, float* out) {
  // Extra words after the count are ignored here, so callers check the total themselves. A failure
  // midway leaves the earlier elements of `out` already written.
  if (args.size() < from + count) return false;
  for (size_t i = 0; i < count; i++)
    if (!parseFloat(args[from + i], out[i])) return false;
  return true;
}

std::string overlayJson(const Overlay& o) {
  std::string s = "{\"key\": " + jsonEscape(o.key) + ", \"name\": " + jsonEscape(o.name) +
                  ", \"handle\": " + std::to_string(o.handle) + ", \"owner\": " + std::to_string(o.ownerPid) +
                  ", \"steam\": " + boolText(o.steam) + ", \"flags\": " + std::to_string(o.flags) +
                  ", \"width\": " + num(o.width) + ", \"mouseScale\": [" + num(o.mouseW) + ", " + num(o.mouseH) +
                  "], \"visible\": " + boolText(o.visible) + ", \"position\": " + vec(o.placement.t) +
                  ", \"submits\": " + std::to_string(o.submits) + ", \"texture\": ";
  if (o.texW > 0)
    s.append("[").append(std::to_string(o.texW)).append(", ").append(std::to_string(o.texH)).append("]");
  else
    s += "null";
  s += ", \"lastError\": " + jsonEscape(overlayErrorName(o.lastError));
  static const char* const kColorSpaces[] = {"auto", "gamma", "linear"};
  // A colour space outside 0..2 is listed as "auto" rather than read past the table.
  s += std::string(", \"colorSpace\": \"") + kColorSpaces[o.colorSpace >= 0 && o.colorSpace <= 2 ? o.colorSpace : 0] +
       "\", \"bounds\": [" + num(o.bounds[0]) + ", " + num(o.bounds[1]) + ", " + num(o.bounds[2]) + ", " +
       num(o.bounds[3]) + "], \"inputMethod\": \"" + (o.inputMethod == 1 ? "mouse" : "none") + "\"";
  // Seconds on the machine's monotonic clock, so a test can time a submission against its own clock.
  char mono[32];
  // num keeps six significant digits and would round 123456.789 s to 123457; the fixed six
  // decimals keep microseconds.
  std::snprintf(mono, sizeof mono, "%.6f", double(o.lastSubmitNs) / 1e9);
  s += std::string(", \"lastSubmitMono\": ") + mono;
  s += ", \"sortOrder\": " + std::to_string(o.sortOrder) + "}";
  return s;
}

}  // namespace ctl

namespace {

using namespace ctl;

// The camera convention of looking along -z: the negated third column of the row-major rotation.
// An identity pose gives [0, 0, -1].
std::string forwardOf(const Pose& p) { return vec({-p.m[2], -p.m[5], -p.m[8]}); }

std::string controllerJson(const Controller& c, double s) {
  // The pose is worked out for the moment s, so an animated controller is listed where it is now,
  // not where its path began.
  Pose p = poseAt(c.motion, s);
  return "{\"present\": " + boolText(c.present) + ", \"tracked\": " + boolText(c.tracked) +
         ", \"thumbstick\": " + boolText(c.hasThumbstick) + ", \"position\": " + vec(p.t) + ", \"forward\": " + forwardOf(p) +
         ", \"renderModel\": " + jsonEscape(c.renderModel) + ", \"stick\": [" + num(c.stick.x) + ", " +
         num(c.stick.y) + "], \"click\": " + boolText(c.stick.click) + "}";
}

std::string faultJson(const Fault& f, const char* errorName) {
  return "{\"error\": " + jsonEscape(errorName) + ", \"count\": " + std::to_string(f.count) + "}";
}

// Every value except the zero-handle one reads as "false", including whatever the fault holds
// before it is first set.
const char* importFaultName(uint32_t e) { return e == kImportFaultZeroHandle ? "zero" : "false"; }

CtlReply state(Runtime& rt, uint64_t nowNs) {
  // One time is used for the head and both controllers, so the listing shows them at the same
  // instant.
  double s = runtimeSeconds(rt, nowNs);
  Pose head = poseAt(rt.world.head, s);
  std::string j = "{\"vrserver\": " + std::to_string(rt.serverPid) +
                  ", \"vrcompositor\": " + std::to_string(rt.compositorUp ? rt.compositorPid : -1) +
                  ", \"socket\": " + jsonEscape(rt.socket) + ", \"uptime\": " + num(s) +
                  ", \"dashboard\": " + boolText(rt.world.dashboard) + ", \"displayHz\": " + num(rt.world.displayHz) +
                  ", \"head\": {\"position\": " + vec(head.t) + ", \"forward\": " + forwardOf(head) +
                  ", \"animated\": " + boolText(rt.world.head.path.size() >= 2) + "}" +
                  ", \"eyes\": [" + vec(rt.world.eyeLeft) + ", " + vec(rt.world.eyeRight) + "]" +
                  ", \"controllers\": {\"left\": " + controllerJson(rt.world.left, s) +
                  ", \"right\": " + controllerJson(rt.world.right, s) + "}, \"clients\": [";
  bool first = true;
  for (const auto& [id, c] : rt.clients) {
    // A connection that has not yet said hello is not listed as a client.
    if (!c.hello) continue;
    size_t overlays = 0, buffers = 0;
    // Counted by a full pass over overlays and buffers for each client. Only held buffers count
    // here, while the total at the end takes in every buffer, so it can exceed the sum over the
    // clients.
    for (const auto& [h, o] : rt.overlays) overlays += o.owner == id;
    for (const auto& [h, b] : rt.buffers) buffers += b.owner == id && b.held;
    j += std::string(first ? "" : ", ") + "{\"pid\": " + std::to_string(c.pid) +
         ", \"appType\": " + std::to_string(c.appType) + ", \"overlays\": " + std::to_string(overlays) +
         ", \"buffers\": " + std::to_string(buffers) + ", \"events\": " + std::to_string(c.events.size()) +
         ", \"quitAcknowledged\": " + boolText(c.quitAcknowledged) +
         ", \"statePage\": " + boolText(c.pageSlot != kNoSlot) + "}";
    first = false;
  }
  j += "], \"buffers\": " + std::to_string(rt.buffers.size()) + ", \"overlays\": " + std::to_string(rt.overlays.size()) +
       ", \"faults\": {\"create\": " + faultJson(rt.failCreate, overlayErrorName(rt.failCreate.error)) +
       ", \"submit\": " + faultJson(rt.failSubmit, overlayErrorName(rt.failSubmit.error)) +
       ", \"import\": " + faultJson(rt.failImport, importFaultName(rt.failImport.error)) +
       ", \"init\": " + faultJson(rt.failInit, initErrorSymbol(rt.failInit.error)) + "}}";
  return done(j);
}

CtlReply overlays(Runtime& rt) {
  std::string j = "{\"overlays\": [";
  bool first = true;
  for (const auto& [h, o] : rt.overlays) {
    j += (first ? "" : ", ") + overlayJson(o);
    first = false;
  }
  return done(j + "]}");
}

CtlReply dashboard(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  // --show is accepted only with "on" and exactly four words; "dashboard off --show KEY" therefore
  // ends in the usage error.
  bool show = a.size() == 4 && a[1] == "on" && a[2] == "--show";
  if ((a.size() != 2 && !show) || (a[1] != "on" && a[1] != "off")) return fail("usage: dashboard on [--show KEY] | off");
  bool on = a[1] == "on";
  if (show) {
    Overlay* o = overlayByKey(rt, a[3]);
    // Checked before anything changes, so an unknown key leaves the dashboard as it was.
    if (!o || !o->dashboard) return fail("no dashboard overlay " + a[3]);
    rt.dashboardShown = o->handle;
  } else if (on) {
    rt.dashboardShown = 0;  // the Steam client's own page
  }
  // The event goes out only on a real change. A repeated "on" sends none, but the refresh below
  // still runs, because --show may have picked another overlay.
  if (on != rt.world.dashboard) {
    rt.world.dashboard = on;
    broadcastDashboardEvent(rt, on ? vr::VREvent_DashboardActivated : vr::VREvent_DashboardDeactivated, nowNs);
  }
  refreshDashboardOverlays(rt, nowNs);
  std::string shown = "null";
  auto it = rt.overlays.find(rt.dashboardShown);
  // Turning the dashboard off keeps dashboardShown, yet the answer says null. A shown value of 0,
  // the Steam client's page, is expected to match no overlay and reads as null as well.
  if (on && it != rt.overlays.end()) shown = jsonEscape(it->second.key);
  return done("{\"dashboard\": " + boolText(on) + ", \"shows\": " + shown + "}");
}

// Sets a fixed pose from X Y Z [YAW PITCH ROLL] at args[from..].
bool setPose(Motion& m, const std::vector<std::string>& a, size_t from) {
  float v[6] = {0, 0, 0, 0, 0, 0};
  // Unsigned: the caller must have at least `from` words. Both callers do, since head has its own
  // name and controller has found a side by then.
  size_t n = a.size() - from;
  // Three numbers leave the angles at zero, so "head 0 1.7 0" also resets the rotation. Parsing
  // fills a local array first, so a bad number changes nothing in the motion.
  if ((n != 3 && n != 6) || !parseFloats(a, from, n, v)) return false;
  m.position = {v[0], v[1], v[2]};
  m.ypr = {v[3], v[4], v[5]};
  // A fixed pose ends any animation; state reports the head as animated only while its path has
  // two or more entries.
  m.path.clear();
  return true;
}

CtlReply head(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  if (!setPose(rt.world.head, a, 1)) return fail("usage: head X Y Z [YAW PITCH ROLL] (metres, degrees)");
  return state(rt, nowNs);
}

Controller* controllerNamed(Runtime& rt, const std::string& side) {
  return side == "left" ? &rt.world.left : side == "right" ? &rt.world.right : nullptr;
}

CtlReply controller(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  static const char* usage =
      "usage: controller left|right X Y Z [YAW PITCH ROLL] | --absent | --present | --untracked | --tracked | "
      "--no-thumbstick | --thumbstick | --render-model NAME";
  // Stays null for a missing or unknown side, and every branch below tests it before use.
  Controller* c = a.size() >= 2 ? controllerNamed(rt, a[1]) : nullptr;
  const std::string flag = a.size() >= 3 ? a[2] : "";
  if (c && a.size() == 3 && (flag == "--absent" || flag == "--present")) {
    c->present = flag == "--present";
  } else if (c && a.size() == 3 && (flag == "--untracked" || flag == "--tracked")) {
    c->tracked = flag == "--tracked";
  } else if (c && a.size() == 3 && (flag == "--no-thumbstick" || flag == "--thumbstick")) {
    c->hasThumbstick = flag == "--thumbstick";
  } else if (c && a.size() == 4 && flag == "--render-model" && a[3].size() < 256) {
    c->renderModel = a[3];
  } else if (!c || !setPose(c->motion, a, 2)) {
    return fail(usage);
  }
  return state(rt, nowNs);
}

CtlReply stick(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  Controller* c = a.size() >= 4 ? controllerNamed(rt, a[1]) : nullptr;
  float xy[2];
  bool click = a.size() == 5 && a[4] == "--click";
  // The order matters: the count and the controller are checked first, and xy is read only after
  // parseFloats has filled it.
  if (!c || (a.size() != 4 && !click) || !parseFloats(a, 2, 2, xy) || std::fabs(xy[0]) > 1 || std::fabs(xy[1]) > 1)
    return fail("usage: stick left|right X Y [--click] (deflection -1..1)");
  c->stick.x = xy[0];
  c->stick.y = xy[1];
  // Set by every stick command, so one without --click releases an earlier click.
  c->stick.click = click;
  return state(rt, nowNs);
}

// A mouse event on an application's overlay, in its mouse coordinates (bottom left 0, 0), as the
// pointer of a controller that aims at it would send one.
CtlReply mouse(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  static const char* usage = "usage: mouse KEY X Y [--down|--up] [--button left|right]";
  float xy[2];
  if (a.size() < 4 || !parseFloats(a, 2, 2, xy)) return fail(usage);
  uint32_t type = vr::VREvent_MouseMove, button = vr::VRMouseButton_Left;
  // Options may come in any order and the last of a kind wins: "--down --up" sends an up event.
  for (size_t i = 4; i < a.size(); i++) {
    if (a[i] == "--down") {
      type = vr::VREvent_MouseButtonDown;
    } else if (a[i] == "--up") {
      type = vr::VREvent_MouseButtonUp;
    } else if (a[i] == "--button" && i + 1 < a.size() && (a[i + 1] == "left" || a[i + 1] == "right")) {
      // Steps over the button's name, which would otherwise be read as an option and refused.
      button = a[++i] == "left" ? vr::VRMouseButton_Left : vr::VRMouseButton_Right;
    } else {
      return fail(usage);
    }
  }
  Overlay* o = overlayByKey(rt, a[1]);
  // Steam's own overlays are refused; only an application's overlay receives events from this
  // command.
  if (!o || o->steam) return fail("no application overlay " + a[1]);
  if (o->inputMethod != vr::VROverlayInputMethod_Mouse)
    return fail("overlay " + a[1] + " takes no mouse input (its input method is not mouse)");
  struct {
    float x, y;
    // A move carries button 0 even if --button was given.
    uint32_t button, cursorIndex;
  } data{xy[0], xy[1], type == vr::VREvent_MouseMove ? 0u : button, 0u};
  queueOverlayEvent(*o, type, nowNs, &data, sizeof data);
  return done("{\"queued\": " + std::to_string(o->events.size()) + "}");
}

CtlReply steam(Runtime& rt, const std::vector<std::string>& a) {
  static const char* usage =
      "usage: steam KEY [--size WxH] [--at X Y Z] [--ypr YAW PITCH ROLL] [--width M] [--show|--hide] [--remove] "
      "[--recreate]";
  // The OpenVR limit counts the terminating null, so a key of exactly that length is already too
  // long.
  if (a.size() < 2 || a[1].empty() || a[1].size() >= vr::k_unVROverlayMaxKeyLength) return fail(usage);
  const std::string& key = a[1];
  Overlay* o = overlayByKey(rt, key);
  if (o && !o->steam) return fail("overlay " + key + " belongs to an application (pid " + std::to_string(o->ownerPid) + ")");
  SteamPanel p;
  p.key = key;
  // Starting from the current panel means options that are not given keep their values: "steam KEY
  // --hide" changes only the visibility.
  if (o) p = o->panel;
  bool remove = false, recreate = false, existing = false;
  for (size_t i = 2; i < a.size(); i++) {
    const std::string& opt = a[i];
    float v[3];
    if (opt == "--size" && i + 1 < a.size()) {
      int w = 0, h = 0;
      char tail = 0;
      // The extra %c catches trailing text: "800x600" converts two fields and passes, "800x600px"
      // converts three and is refused. Both sides must lie in 1..16384.
      if (std::sscanf(a[++i].c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)
        return fail("steam --size wants WxH, e.g. 1920x1080");
      p.w = w;
      p.h = h;
    } else if ((opt == "--at" || opt == "--ypr") && parseFloats(a, i + 1, 3, v)) {
      (opt == "--at" ? p.at : p.ypr) = {v[0], v[1], v[2]};
      // Skips the three numbers just parsed; the loop's own step then passes the option word.
      i += 3;
    } else if (opt == "--width" && parseFloats(a, i + 1, 1, v) && v[0] > 0) {
      p.width = v[0];
      i++;
    } else if (opt == "--show" || opt == "--hide") {
      p.visible = opt == "--show";
    } else if (opt == "--remove") {
      remove = true;
    } else if (opt == "--recreate") {
      recreate = true;
    } else if (opt == "--existing") {
      existing = true;  // the page's: change a Steam overlay there is, never make one
    } else {
      return fail(usage);
    }
  }
  // Nothing in the runtime has changed up to here: the options were only gathered in p, so any
  // error above leaves the overlay as it was.
  if ((remove || existing) && !o) return fail("no Steam overlay " + key);
  if (existing && recreate) return fail(usage);
  // Removal wins over every other option on the line, --recreate and --show included.
  if (remove) {
    removeOverlay(rt, o->handle);
    return done("{\"removed\": " + jsonEscape(key) + "}");
  }
  if (o && recreate) {
    removeOverlay(rt, o->handle);
    // The old pointer must not be used after the removal. Null also sends the code below into
    // adding a new overlay from the same panel settings.
    o = nullptr;
  }
  // The cap applies only when an overlay is to be added; changing an existing one works at the
  // limit too.
  if (!o && rt.overlays.size() >= kMaxOverlays) return fail("too many overlays");
  if (!o) o = &addSteamOverlay(rt, p);
  // Runs for new and existing overlays alike, so both paths end with p applied.
  placeSteamOverlay(*o, p);
  return done(overlayJson(*o));
}

// VREvent_Quit to every application; how many got it.
int queueQuit(Runtime& rt, uint64_t nowNs) {
  int queued = 0;
  for (auto& [id, c] : rt.clients) {
    // Skipped clients are not counted either, which matters to stop: it waits only if at least one
    // application was told.
    if (!c.hello) continue;
    vr::VREvent_Process_t data{};
    // Each application receives its own process id in the event.
    data.pid = static_cast<uint32_t>(c.pid);
    queueApplicationEvent(rt, c, vr::VREvent_Quit, nowNs, false, &data, sizeof data);
    queued++;
  }
  return queued;
}

CtlReply quitEvent(Runtime& rt, uint64_t nowNs) { return done("{\"queued\": " + std::to_string(queueQuit(rt, nowNs)) + "}"); }

CtlReply injectFault(Runtime& rt, const std::vector<std::string>& a) {
  static const char* usage =
      "usage: fail create|submit ERROR [COUNT] | fail import false|zero [COUNT] | fail init ERROR [COUNT] "
      "(COUNT: a number, 0 to clear, or always)";
  if (a.size() < 3 || a.size() > 4) return fail(usage);
  int count = 1;
  if (a.size() == 4) {
    if (a[3] == "always") {
      // A count of -1 stands for "always"; with no count given the fault has a count of 1.
      count = -1;
    } else {
      char* end = nullptr;
      long n = std::strtol(a[3].c_str(), &end, 10);
      // The upper bound also catches overflow, because strtol then returns the largest long. Signs
      // of a partly numeric word, such as "3x", show in `end`.
      if (a[3].empty() || *end != '\0' || n < 0 || n > 1000000) return fail(usage);
      count = static_cast<int>(n);
    }
  }
  const std::string& kind = a[1];
  uint32_t error = 0;
  // Each branch that does not return sets both f and name, so neither is null afterwards.
  Fault* f = nullptr;
  const char* name = nullptr;
  if (kind == "create" || kind == "submit") {
    if (!parseOverlayError(a[2], error)) return fail("unknown overlay error " + a[2] + " (e.g. KeyInUse, UnknownOverlay, 17)");
    f = kind == "create" ? &rt.failCreate : &rt.failSubmit;
    name = overlayErrorName(error);
  } else if (kind == "import") {
    if (a[2] != "false" && a[2] != "zero") return fail(usage);
    error = a[2] == "zero" ? kImportFaultZeroHandle : kImportFaultFalse;
    f = &rt.failImport;
    name = importFaultName(error);
  } else if (kind == "init") {
    if (!parseInitError(a[2], error)) return fail("unknown init error " + a[2] + " (e.g. Init_HmdNotFound, 108)");
    f = &rt.failInit;
    name = initErrorSymbol(error);
  } else {
    return fail(usage);
  }
  // Written only once everything has been checked. Each kind has one slot, so a new fault replaces
  // the previous one, and a count of 0 clears it.
  f->error = error;
  f->count = count;
  return done("{\"fail\": " + jsonEscape(kind) + ", \"error\": " + jsonEscape(name) +
              ", \"count\": " + std::to_string(count) + "}");
}

CtlReply vanish(Runtime& rt, const std::vector<std::string>& a) {
  if (a.size() != 2) return fail("usage: vanish KEY");
  Overlay* o = overlayByKey(rt, a[1]);
  if (!o) return fail("no overlay " + a[1]);
  // Described before the removal, as the overlay can't be read afterwards.
  std::string j = overlayJson(*o);
  removeOverlay(rt, o->handle);
  return done("{\"vanished\": " + j + "}");
}

CtlReply capture(Runtime& rt, const std::vector<std::string>& a) {
  // Two words are expected here although the usage shows three: `vrsim ctl` keeps the file name
  // and writes the PNG itself.
  if (a.size() != 2) return fail("usage: capture KEY FILE.png");
  Overlay* o = overlayByKey(rt, a[1]);
  if (!o) return fail("no overlay " + a[1]);
  auto b = rt.buffers.find(o->texture);
  if (o->texture == 0 || b == rt.buffers.end()) return fail("overlay " + a[1] + " has no submitted texture");
  // The reply gets a descriptor of its own to the same buffer, and the runtime's stays open in
  // rt.buffers.
  int fd = dup(b->second.fd);
  if (fd < 0) return fail(std::string("dup: ") + std::strerror(errno));
  const Buffer& buf = b->second;
  // The format is a four-character code with its first letter in the lowest byte: 0x34325241 gives
  // "AR24".
  char fmt[5] = {static_cast<char>(buf.format & 0xff), static_cast<char>((buf.format >> 8) & 0xff),
                 static_cast<char>((buf.format >> 16) & 0xff), static_cast<char>((buf.format >> 24) & 0xff), 0};
  CtlReply r = done("{\"key\": " + jsonEscape(o->key) + ", \"width\": " + std::to_string(buf.width) +
                    ", \"height\": " + std::to_string(buf.height) + ", \"stride\": " + std::to_string(buf.stride) +
                    ", \"offset\": " + std::to_string(buf.offset) + ", \"format\": " + jsonEscape(fmt) +
                    ", \"submits\": " + std::to_string(o->submits) + "}");
  r.fds = {fd};
  return r;
}

// The world as the wearer's view draws it, with a descriptor of every texture it shows: the
// control command renders it in its own process, so the runtime keeps answering meanwhile.
CtlReply view(const Runtime& rt, uint64_t nowNs) {
  if (!rt.compositorUp) return fail("vrcompositor is not running: nothing is composited");
  ViewSource source;
  takeViewSource(rt, nowNs, source);
  CtlReply r = done(viewSourceJson(source));
  // The descriptors go out in the order of source.textures, which lets the receiver match them to
  // the listing.
  for (const ViewTexture& t : source.textures) {
    int fd = fcntl(t.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      // The error reply carries no descriptors, so those already duplicated have to be closed here
      // or they would leak.
      for (int d : r.fds) close(d);
      return fail(std::string("dup: ") + std::strerror(errno));
    }
    r.fds.push_back(fd);
  }
  return r;
}

}  // namespace

CtlReply runControl(Runtime& rt, const std::vector<std::string>& a, uint64_t nowNs) {
  if (a.empty()) return fail("no command (try: state)");
  const std::string& cmd = a[0];
  // Commands that take no arguments are matched with the word count, so "state now" falls through
  // to the error at the end.
  if (cmd == "state" && a.size() == 1) return state(rt, nowNs);
  if (cmd == "overlays" && a.size() == 1) return overlays(rt);
  if (cmd == "dashboard") return dashboard(rt, a, nowNs);
  if (cmd == "head") return head(rt, a, nowNs);
  if (cmd == "controller") return controller(rt, a, nowNs);
  if (cmd == "stick") return stick(rt, a, nowNs);
  if (cmd == "steam") return steam(rt, a);
  if (cmd == "mouse") return mouse(rt, a, nowNs);
  if (cmd == "scroll") return scroll(rt, a, nowNs);
  if (cmd == "keyboard") return keyboard(rt, a, nowNs);
  if (cmd == "quit-event" && a.size() == 1) return quitEvent(rt, nowNs);
  if (cmd == "fail") return injectFault(rt, a);
  if (cmd == "vanish") return vanish(rt, a);
  if (cmd == "capture") return capture(rt, a);
  if (cmd == "place") return placeOverlay(rt, a);
  if (cmd == "place-box") return placeBox(rt, a);
  if (cmd == "focus") return focusCommand(rt, a);
  if (cmd == "focus-at") return focusAt(rt, a, nowNs);
  if (cmd == "view" && a.size() == 1) return view(rt, nowNs);
  if (cmd == "camera") {
    std::string text;
    bool ok = controlCamera(rt, a, text);
    return {ok, text, {}};
  }
  if (cmd == "settings") return controlSettings(rt, a);
  if (cmd == "notifications" && a.size() == 1) return listNotifications(rt);
  if (cmd == "kill-compositor" && a.size() == 1) {
    if (!rt.compositorUp) return fail("vrcompositor is not running");
    // Only a request: the flag is set here and the answer still names the running compositor's
    // pid.
    rt.killCompositorRequested = true;
    return done("{\"killed\": " + std::to_string(rt.compositorPid) + "}");
  }
  if (cmd == "stop" && a.size() == 1) {
    // As SteamVR quits: the applications are told first and given a moment to go.
    int told = rt.stopByNs ? 0 : queueQuit(rt, nowNs);
    // With no application to tell, stopping is requested at once. If some were told, a deadline
    // kQuitGraceNs ahead is set instead. A second stop during that time tells nobody, counts 0 and
    // leaves the deadline unchanged.
    if (told == 0 && rt.stopByNs == 0) rt.stopRequested = true;
    if (told > 0) rt.stopByNs = nowNs + kQuitGraceNs;
    return done("{\"stopping\": true, \"told\": " + std::to_string(told) + "}");
  }
  return fail("unknown command or arguments: " + cmd +
              " (commands: state, overlays, dashboard, head, controller, "
              "stick, steam, mouse, scroll, keyboard, settings, notifications, quit-event, fail, vanish, "
              "capture, place, place-box, focus, focus-at, view, camera, kill-compositor, stop)");
}

}  // namespace vrsim

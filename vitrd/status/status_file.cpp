// The status file: what the daemon made of the layer spec (per surface the overlay key, the backdrop
// and every slab cell in texture coordinates, what was dropped) and whether it is healthy. The
// reader parses it, but its members, their order and their precisions are fixed.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "appendf.h"
#include "atomic_file.h"
#include "json.h"
#include "log.h"
#include "state/locks.h"
#include "state/vitrd.h"
#include "status/status.h"

namespace tzo::vitrd {

namespace {

constexpr size_t kMaxListedIds = 32;

const char* const kCaps =
    ", \"version\": 3, \"caps\": [\"plates\", \"holes\", \"tint\", \"masks\", \"coverDz\", \"none\", "
    "\"offset\", "
    "\"dim\", \"scaleFrom\", \"unitM\", \"roomDim\", \"dimSlab\", \"holeEdges\", \"morph\", \"appearAt\", "
    "\"armed\", \"exitAt\", \"tune\", \"stereo\"]";

// A number the reader can parse: "nan" or "inf" would make the whole document unreadable.
double num(double x) { return std::isfinite(x) ? x : 0; }

const char* boolText(bool b) { return b ? "true" : "false"; }

double wallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Every surface the spec marks visible has its overlay and its submissions are not failing.
bool healthy(const StatusSources& src) {
  for (const auto& s : src.surfaces)
    if (s->spec.visible && (s->overlay == 0 || s->submitFails > 2)) return false;
  return true;
}

size_t coverCount(const SurfSpec& sp) {
  if (sp.hasShapes) return std::min(sp.shapes.size(), size_t(8));
  return sp.material == "window" ? 1 : 0;
}

void appendIds(std::string& out, const char* member, const std::vector<std::string>& ids) {
  appendf(out, ", \"%s\": [", member);
  for (size_t i = 0; i < ids.size(); i++) out += (i ? ", " : "") + jsonEscape(ids[i]);
  out += "]";
}

// Angle between the head's forward direction and the surface centre, and the distance to it.
void appendView(std::string& out, const StatusSources& src, const Surface& s) {
  const Pose& head = src.headPose;
  v3 centre = geometryCentre(s.geometry, float(s.spec.texW), float(s.spec.texH));
  v3 to = centre - head.t;
  double dist = std::sqrt(double(to.x) * to.x + double(to.y) * to.y + double(to.z) * to.z);
  double deg = 180;
  if (dist > 0.0001) {
    double fx = -head.m[2], fy = -head.m[5], fz = -head.m[8];
    double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    double c = fl > 0 ? (fx * to.x + fy * to.y + fz * to.z) / (fl * dist) : -1;
    deg = std::acos(std::clamp(c, -1.0, 1.0)) * 57.2958;
  }
  appendf(out, ", \"view\": {\"offDeg\": %.1f, \"distM\": %.2f}", num(deg), num(dist));
}

void appendSurface(std::string& out, const StatusSources& src, const Surface& s) {
  const SurfSpec& sp = s.spec;
  const double eyes = std::max(s.eyes, 1);
  const double W = std::max(s.texWidth, 1);
  const double H = std::max(s.texHeight, 1);
  const size_t cover = coverCount(sp);
  appendf(out,
          "%s: {\"key\": %s, \"texW\": %d, \"texH\": %d, \"backdrop\": [0, 0, %.6f, %.6f], "
          "\"backdropScale\": %.6f, "
          "\"cover\": %zu",
          jsonEscape(sp.name).c_str(), jsonEscape(s.key).c_str(), s.texWidth, s.texHeight,
          num(s.backdropW / (eyes * W)), num(s.backdropH / H), num(s.surfaceScale), cover);
  if (src.headValid && sp.texW > 0) appendView(out, src, s);
  if (s.eyes == 2) appendf(out, ", \"stereo\": true, \"crop\": [%.4f, %.4f]", num(sp.cropLo), num(sp.cropHi));
  out += ", \"geometry\": " + jsonEscape(s.geoLabel);
  if (!s.textureRefusal.empty()) out += ", \"refused\": " + jsonEscape(s.textureRefusal);

  out += ", \"slabs\": {";
  size_t holes = 0;
  for (size_t i = 0; i < s.slabSlots.size(); i++) {
    const SlabSlot& slot = s.slabSlots[i];
    holes += slot.spec.hole.on;
    // A two-eye cell is twice as wide; its first half belongs to the first eye.
    double x = s.eyes == 2 ? 2.0 * slot.x : slot.x;
    appendf(out, "%s%s: [%.6f, %.6f, %.6f, %.6f]", i ? ", " : "", jsonEscape(slot.spec.id).c_str(),
            num(x / (eyes * W)), num(slot.y / H), num((x + slot.w) / (eyes * W)), num((slot.y + slot.h) / H));
  }
  out += "}";

  if (!s.unplaceable.empty()) {
    std::vector<std::string> ids;
    for (const std::string& id : s.unplaceable) {
      if (ids.size() == kMaxListedIds) break;
      ids.push_back(id);
    }
    appendIds(out, "dropped", ids);
  }
  std::vector<std::string> plates;
  for (const PlateSlot& p : s.plateSlots) plates.push_back(p.spec.id);
  appendIds(out, "plates", plates);
  if (sp.droppedPlateCount > 0) {
    std::vector<std::string> ids(
        sp.droppedPlateIds.begin(),
        sp.droppedPlateIds.begin() + long(std::min(sp.droppedPlateIds.size(), kMaxListedIds)));
    appendIds(out, "droppedPlates", ids);
  }
  appendf(
      out,
      ", \"counts\": {\"shapes\": %zu, \"plates\": %zu, \"slabs\": %zu, \"holes\": %zu, \"dropped\": %zu, "
      "\"droppedPlates\": %zu}",
      cover, s.plateSlots.size(), s.slabSlots.size(), holes, s.unplaceable.size(),
      size_t(sp.droppedPlateCount));
  out += "}";
}

}  // namespace

std::string statusDocument(const StatusSources& src, bool exiting, uint64_t now, double wallS,
                           const std::string& feed) {
  std::string out;
  const double gpuMs = src.renderTimer.hasValue ? src.renderTimer.smoothed : src.frameClock.cpuMs;
  appendf(out,
          "{\"seq\": %lld, \"pid\": %d, \"updated\": %.3f, \"healthy\": %s, \"fps\": %.1f, \"gpu_ms\": %.2f, "
          "\"frames\": %llu, \"dashboard\": %s",
          (long long)src.spec.seq, int(getpid()), num(wallS), boolText(!exiting && healthy(src)),
          exiting ? 0.0 : num(src.frameClock.fps), num(gpuMs), (unsigned long long)src.frameClock.framesTotal,
          boolText(src.dashboardVisible));
  out += kCaps;

  // Before the first easing step the tune is the spec's dial and the initial values.
  const double dial = src.tuneInited ? src.tune.dial : std::clamp(src.spec.dial, 0.f, 1.f);
  appendf(out,
          ", \"tune\": {\"dial\": %.3f, \"refract\": %.3f, \"frost\": %.3f, \"light\": %.3f, \"hueK\": %.3f}",
          num(dial), num(src.tune.refract), num(src.tune.frost), num(src.tune.light), num(src.tune.hueK));

  const double sinceSubmit =
      src.lastSubmitNs == 0 ? -1.0 : double(now - std::min(now, src.lastSubmitNs)) / 1e9;
  const double roomMs = src.room.timer.hasValue ? src.room.timer.smoothed : src.frameClock.roomCpuMs;
  appendf(out, ", \"last_submit_s\": %.1f, \"room_ms\": %.2f, \"room_updates\": %llu, \"feed\": %s%s",
          num(sinceSubmit), num(roomMs), (unsigned long long)src.room.map.updates, jsonEscape(feed).c_str(),
          exiting ? ", \"exiting\": true" : "");

  out += ", \"surfaces\": {";
  for (size_t i = 0; i < src.surfaces.size(); i++) {
    if (i) out += ", ";
    appendSurface(out, src, *src.surfaces[i]);
  }
  out += "}}\n";
  return out;
}

StatusSources statusSources(const Vitrd& v) {
  return {v.surfaces, v.spec,      v.frameClock,       v.room,         v.feed,       v.masks, v.renderTimer,
          v.headPose, v.headValid, v.dashboard.visible, v.lastSubmitNs, v.tuneInited, v.tune};
}

StatusOutlet statusOutlet(Vitrd& v) { return {v.opt, v.locks, v.feed.capture, v.room.map}; }

std::string feedState(bool noFeed, FeedCapture& c, uint64_t now) {
  if (noFeed) return "off";
  if (c.state.load(std::memory_order_acquire) == CaptureState::Failed) {
    std::lock_guard<std::mutex> lock(c.mutex);
    return "failed: " + c.error;
  }
  if (!c.attached.load(std::memory_order_acquire)) return "standby";
  const bool live = c.wanted.load(std::memory_order_acquire);
  if (live) {
    // Streaming, and nothing handed over for a while: a camera that stopped, or one that sends
    // only black frames, is not "live".
    const uint64_t since = std::max(c.sessionStart.load(std::memory_order_acquire),
                                    c.lastDeliveredNs.load(std::memory_order_acquire));
    if (now > since && now - since > kFeedStallNs)
      return c.lastBlackNs.load(std::memory_order_acquire) > since ? "black" : "stalled";
  }
  const char* mode = live ? "live " : "shot ";
  std::lock_guard<std::mutex> lock(c.mutex);
  return mode + c.transport;
}

bool writeOut(Locks& locks, const std::string& out, const std::string& doc, uint64_t& lastWriteNs) {
  if (locks.lockLost) return true;
  // Both lock paths still keep a second instance out; when another process took one over, this
  // instance writes the status file no more, and the call that found it says so.
  if (!locksStillHeld(locks.held, locks.lockLost)) return false;
  // A short write (a full /dev/shm) must not replace a good file with a cut one.
  std::string error;
  bool ok = writeAtomic(out, doc, &error);
  // What stands at the path and is not a regular file is left alone, and the line says why.
  if (!ok && !replaceRefusal(out).empty())
    logging::say("status", logging::Level::error, "cannot write %s: %s", out.c_str(), error.c_str());
  else if (!ok)
    logging::say("status", logging::Level::error, "cannot write %s", out.c_str());
  lastWriteNs = monoNowNs();
  return true;
}

bool writeOut(const StatusSources& src, StatusOutlet out, uint64_t& lastWriteNs, bool exiting) {
  // Nothing is made for a status file that is written no more.
  if (out.locks.lockLost) return true;
  const uint64_t now = monoNowNs();
  const std::string doc =
      statusDocument(src, exiting, now, wallSeconds(), feedState(out.opt.noFeed, out.capture, now));
  return writeOut(out.locks, out.opt.out, doc, lastWriteNs);
}

}  // namespace tzo::vitrd

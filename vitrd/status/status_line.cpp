// The five-second status line: rates over the time since the previous line, the room map's state
// read back from the GPU, and totals over the surfaces.
#include <cstdio>

#include "appendf.h"
#include "log.h"
#include "log_event.h"
#include "state/vitrd.h"
#include "status/status.h"
#include "utf8.h"

namespace tzo::vitrd {

uint64_t attachedTotalNs(const FeedCapture& c, uint64_t now) {
  // A session that ends between reading the total and the flag would be counted in neither (or,
  // the other way round, twice): the total is read again until it held still around the flag.
  for (;;) {
    uint64_t total = c.attachedNs.load(std::memory_order_acquire);
    const bool attached = c.attached.load(std::memory_order_acquire);
    const uint64_t since = c.sessionStart.load(std::memory_order_acquire);
    if (c.attachedNs.load(std::memory_order_acquire) != total) continue;
    if (attached && now > since) total += now - since;
    return total;
  }
}

std::string statusLine(const StatusSources& src, double seconds, uint64_t now, const std::string& feed,
                       float known, float lum) {
  const double t = seconds > 0 ? seconds : 1;
  // Only surfaces with an overlay are shown; those still without one (past the runtime's overlay
  // limit, say) are one count. The geometry list stops at kStatusGeoBytes, so that a spec of
  // thousands of surfaces still gives a short line.
  int visible = 0;
  size_t shown = 0, unlisted = 0, plates = 0, slabs = 0, fading = 0, dropped = 0;
  std::string geo;
  for (const auto& s : src.surfaces) {
    if (s->overlay == 0) continue;
    ++shown;
    visible += s->spec.visible;
    plates += s->plateSlots.size();
    slabs += s->slabSlots.size();
    fading += s->fadingSlots.size();
    dropped += s->unplaceable.size();
    if (geo.size() >= kStatusGeoBytes) {
      ++unlisted;
      continue;
    }
    if (!geo.empty()) geo += ',';
    geo.append(logSafe(s->spec.name)).append(":").append(s->geoLabel);
  }
  if (unlisted > 0) appendf(geo, ",+%zu more", unlisted);
  std::string surfaces = std::to_string(visible) + "/" + std::to_string(shown);
  if (shown < src.surfaces.size()) appendf(surfaces, " (%zu without overlay)", src.surfaces.size() - shown);

  const bool timed = src.renderTimer.hasValue;
  const double roomMs = src.room.timer.hasValue ? src.room.timer.smoothed : src.frameClock.roomCpuMs;
  const uint64_t delivered = src.feed.capture.delivered.load(std::memory_order_acquire);
  const uint64_t attached = attachedTotalNs(src.feed.capture, now);
  const double feedRate = double(delivered - std::min(delivered, src.frameClock.feedFramesAtLine)) / t;
  const double attachedPct =
      double(attached - std::min(attached, src.frameClock.attachedAtLine)) * 100 / 1e9 / t;

  std::string line;
  appendf(line,
          "dash=%d surfaces=%s fps=%.1f gpu=%.2fms%s cpu=%.2fms room=%.1f/s (%.2fms, %llu skipped) "
          "feed=%s %.0f/s attached=%.0f%% known=%.0f%% lum=%.2f env=%.2f masks=%zu%s plates=%zu "
          "slabs=%zu+%zu fading, %zu dropped geo=%s\n",
          src.dashboardVisible ? 1 : 0, surfaces.c_str(), double(src.frameClock.framesWindow) / t,
          timed ? src.renderTimer.smoothed : src.frameClock.cpuMs, timed ? "" : "(cpu+finish)",
          src.frameClock.cpuMs, double(src.frameClock.roomUpdatesWindow) / t, roomMs,
          (unsigned long long)src.room.skipped, feed.c_str(), feedRate, attachedPct, known * 100.0, lum,
          src.feed.env, src.masks.quads.size(), src.masks.complete ? "" : "(incomplete)", plates, slabs,
          fading, dropped, geo.empty() ? "-" : geo.c_str());
  return line;
}

void printStatusLine(const StatusSources& src, StatusOutlet out, double seconds, uint64_t now) {
  float known = -1, lum = 0;
  if (!out.map.push.empty()) out.map.stats(known, lum);
  const std::string feed = feedState(out.opt.noFeed, out.capture, now);
  logging::sayLine("status", logging::Level::info, statusLine(src, seconds, now, feed, known, lum));
  // The line's measures for tests, which read them rather than parse the line.
  logging::event("status", "line", {{"known", double(known)}, {"env", double(src.feed.env)}});
}

}  // namespace tzo::vitrd

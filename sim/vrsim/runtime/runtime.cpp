/*
 * Operates on the shared Runtime record: it sets up the world, queues events, places overlays and
 * releases what clients leave behind. Events reach bounded queues, one on each client and one on
 * each overlay, and an application event is copied to both kinds. Teardown runs from dropClient
 * through removeOverlay to releaseIfUnused, which closes a buffer's descriptor only when neither
 * its importer nor an overlay still needs it.
 */
#include "runtime.h"

#include <openvr.h>

#include <unistd.h>

#include <cmath>
#include <cstring>

#include <openvr.h>

#include "dashboard_place.h"
#include "publish.h"

using namespace tzo;

namespace vrsim {

double runtimeSeconds(const Runtime& rt, uint64_t nowNs) { return runtimeSecondsAt(rt.startNs, nowNs); }

// Set `rt.serverPid` before this call, because each Steam overlay copies it as its owner pid.
// `nowNs` becomes time zero for animated paths.
void initRuntime(Runtime& rt, const World& world, uint64_t nowNs) {
  rt.world = world;
  rt.startNs = nowNs;
  rt.camera.live = world.camera;
  for (const SteamPanel& p : world.steam) addSteamOverlay(rt, p);
}

// A count of 2 fails two calls and lets the third through. A negative count is never decremented,
// so it keeps failing. `error` is untouched when the call may proceed.
bool takeFault(Fault& f, uint32_t& error) {
  if (f.count == 0) return false;
  if (f.count > 0) f.count--;
  error = f.error;
  return true;
}

void queueEvent(Client& c, uint32_t type, uint32_t device, uint64_t nowNs, const void* data, size_t size) {
  // Connections that have not said hello, control connections among them, get no events.
  if (!c.hello) return;
  // A client that never polls keeps only the newest events.
  if (c.events.size() >= kMaxEventsPerClient) c.events.pop_front();
  Event e;
  e.type = type;
  e.device = device;
  e.queuedNs = nowNs;
  // Data beyond the 48 bytes of Event::data is cut off, and the rest of a shorter event stays
  // zero.
  if (data) std::memcpy(e.data, data, size < sizeof e.data ? size : sizeof e.data);
  c.events.push_back(e);
}

void refreshDashboardOverlays(Runtime& rt, uint64_t nowNs) {
  placeDashboardOverlays(rt);
  for (auto& [h, o] : rt.overlays) {
    if (!o.dashboard) continue;
    // Handles count up from 0x100000001, so a `dashboardShown` of 0 matches no overlay and hides
    // them all.
    bool shown = rt.compositorUp && rt.world.dashboard && rt.dashboardShown == h;
    // Only a change goes further, so repeated calls with the same state queue no duplicate events.
    if (shown == o.visible) continue;
    o.visible = shown;
    auto owner = rt.clients.find(o.owner);
    if (owner == rt.clients.end()) continue;
    vr::VREvent_Overlay_t data{};
    data.overlayHandle = h;
    uint32_t type = shown ? vr::VREvent_OverlayShown : vr::VREvent_OverlayHidden;
    // The application repaints on its overlay's own queue; its system queue hears it too.
    queueOverlayEvent(o, type, nowNs, &data, sizeof data, vr::k_unTrackedDeviceIndexInvalid);
    queueEvent(owner->second, type, vr::k_unTrackedDeviceIndexInvalid, nowNs, &data, sizeof data);
  }
}

// `data` must not be null here, unlike in queueEvent; pass a valid pointer even with size 0.
void queueOverlayEvent(Overlay& o, uint32_t type, uint64_t nowNs, const void* data, size_t size, uint32_t device) {
  if (o.events.size() >= kMaxEventsPerClient) o.events.pop_front();
  Event e;
  e.type = type;
  e.device = device;
  e.queuedNs = nowNs;
  std::memcpy(e.data, data, size < sizeof e.data ? size : sizeof e.data);
  o.events.push_back(e);
}

void queueApplicationEvent(Runtime& rt, Client& c, uint32_t type, uint64_t nowNs, bool dashboardOnly, const void* data,
                           size_t size) {
  if (!c.hello) return;
  queueEvent(c, type, vr::k_unTrackedDeviceIndexInvalid, nowNs, data, size);
  // Stands in for missing data, since memcpy needs a valid pointer even when it copies nothing.
  static const uint8_t kNoData[sizeof(Event::data)] = {};
  for (auto& [h, o] : rt.overlays) {
    if (o.owner != c.id || o.thumbnailOf != 0 || (dashboardOnly && !o.dashboard)) continue;
    queueOverlayEvent(o, type, nowNs, data ? data : kNoData, data ? size : 0, vr::k_unTrackedDeviceIndexInvalid);
  }
}

void broadcastDashboardEvent(Runtime& rt, uint32_t type, uint64_t nowNs) {
  for (auto& [id, c] : rt.clients) queueApplicationEvent(rt, c, type, nowNs, true);
}

// With a deadline set, the stop ends at once if no application is connected. One application that
// has not acknowledged holds it until the deadline, while connections without a hello are not
// waited for.
bool stopDue(const Runtime& rt, uint64_t nowNs) {
  if (rt.stopByNs == 0) return false;
  if (nowNs >= rt.stopByNs) return true;
  for (const auto& [id, c] : rt.clients)
    if (c.hello && !c.quitAcknowledged) return false;
  return true;
}

// A linear search in handle order: if two overlays share a key, the one with the lower handle is
// found.
Overlay* overlayByKey(Runtime& rt, const std::string& key) {
  for (auto& [h, o] : rt.overlays)
    if (o.key == key) return &o;
  return nullptr;
}

void placeSteamOverlay(Overlay& o, const SteamPanel& p) {
  o.panel = p;
  o.texW = static_cast<uint32_t>(p.w);
  o.texH = static_cast<uint32_t>(p.h);
  o.mouseW = static_cast<float>(p.w);
  o.mouseH = static_cast<float>(p.h);
  o.width = p.width;
  o.visible = p.visible;
  o.placement = poseFrom(quatFromYpr(p.ypr), p.at);
}

Overlay& addSteamOverlay(Runtime& rt, const SteamPanel& p) {
  Overlay o;
  o.handle = rt.nextOverlayHandle++;
  o.key = p.key;
  o.name = p.key;
  o.steam = true;
  o.ownerPid = rt.serverPid;
  placeSteamOverlay(o, p);
  // The returned reference points into the map and stays valid until this overlay is erased, even
  // as others are added.
  return rt.overlays[o.handle] = o;
}

void releaseIfUnused(Runtime& rt, uint64_t bufferHandle) {
  auto it = rt.buffers.find(bufferHandle);
  if (it == rt.buffers.end()) return;
  Buffer& b = it->second;
  // An importer may release a buffer while an overlay still shows it; the descriptor then lives
  // until the last such overlay lets go.
  if (b.held || b.overlayUses > 0) return;
  if (b.fd >= 0) close(b.fd);
  rt.buffers.erase(it);
}

void removeOverlay(Runtime& rt, uint64_t handle) {
  auto it = rt.overlays.find(handle);
  if (it == rt.overlays.end()) return;
  // Copied out now because the erase below invalidates the iterator.
  uint64_t texture = it->second.texture;
  uint64_t thumbnail = it->second.thumbnail;
  if (rt.dashboardShown == handle) rt.dashboardShown = 0;
  rt.overlays.erase(it);
  // A thumbnail goes with its dashboard overlay. The recursive call also drops the thumbnail's own
  // hold on its texture.
  if (thumbnail != 0) removeOverlay(rt, thumbnail);
  if (texture == 0) return;
  auto b = rt.buffers.find(texture);
  if (b != rt.buffers.end()) {
    b->second.overlayUses--;
    releaseIfUnused(rt, texture);
  }
}

void dropClient(Runtime& rt, int clientId) {
  auto it = rt.clients.find(clientId);
  if (it == rt.clients.end()) return;
  // Handles are collected first, since removeOverlay erases from the map being walked. A thumbnail
  // already removed with its dashboard overlay is met again here, and removeOverlay simply
  // returns.
  std::vector<uint64_t> owned;
  for (auto& [h, o] : rt.overlays)
    if (o.owner == clientId) owned.push_back(h);
  for (uint64_t h : owned) removeOverlay(rt, h);
  // Collected after the overlays are gone, because removing them may already have erased some
  // buffers. Looking up an erased handle with `[]` below would create an empty entry.
  std::vector<uint64_t> imports;
  for (auto& [h, b] : rt.buffers)
    if (b.owner == clientId) imports.push_back(h);
  for (uint64_t h : imports) {
    // A buffer that another client's overlay still shows survives this and is released with that
    // overlay.
    rt.buffers[h].held = false;
    releaseIfUnused(rt, h);
  }
  releasePageSlot(rt, it->second);
  rt.camera.readers.erase(clientId);
  // Descriptors waiting to be sent belong to the queue and would leak if the packets were just
  // discarded.
  for (OutPacket& p : it->second.out)
    if (p.fd >= 0) close(p.fd);
  if (it->second.fd >= 0) close(it->second.fd);
  rt.clients.erase(it);
}

// For a 1920 x 1080 texture with full bounds and a width of 2, the height is 2 * 1080 / 1920 =
// 1.125; side by side, the eye's half is 960 wide and the height 2.25. Flipped bounds give the
// same result through fabs. Without a texture size or with empty bounds the quad counts as square.
float overlayHeight(const Overlay& o) {
  // The part of the texture its bounds select, and of that one eye's half when side by side.
  bool sideBySide = o.flags & (vr::VROverlayFlags_SideBySide_Parallel | vr::VROverlayFlags_SideBySide_Crossed);
  float w = static_cast<float>(o.texW) * std::fabs(o.bounds[2] - o.bounds[0]) * (sideBySide ? 0.5f : 1.0f);
  float h = static_cast<float>(o.texH) * std::fabs(o.bounds[3] - o.bounds[1]);
  if (w > 0 && h > 0) return o.width * h / w;
  return o.width;
}

bool overlayWorldPose(const Runtime& rt, const Overlay& o, uint64_t nowNs, Pose& out) {
  out = o.placement;
  if (o.relativeTo == kAbsolutePlacement) return true;
  double s = runtimeSeconds(rt, nowNs);
  // Device 0 is the headset, 1 the left controller and 2 the right; any other index yields false
  // with `out` left at the bare placement.
  const Controller* c = o.relativeTo == 1 ? &rt.world.left : o.relativeTo == 2 ? &rt.world.right : nullptr;
  if (o.relativeTo == 0) {
    out = poseAt(rt.world.head, s) * o.placement;
    return true;
  }
  if (!c) return false;
  out = poseAt(c->motion, s) * o.placement;
  // `out` is filled in even when the controller is absent or untracked, so callers must check the
  // result.
  return c->present && c->tracked;
}

}  // namespace vrsim

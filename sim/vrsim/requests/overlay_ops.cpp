// The overlay interface and buffer import, as vrsim answers them.
#include <openvr.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "answers.h"
#include "app_file.h"
#include "image_read.h"

using namespace tzo;

namespace vrsim {
namespace {

// Answers overlay and buffer-import requests from the runtime's tables of overlays and buffers.
// Handlers look the overlay up by handle, and those that change one require the caller to own it;
// the outcome goes into the reply, and only a malformed import returns false. A buffer is kept by
// its client's hold and by the overlays showing it: submit moves the overlay uses, and
// releaseIfUnused is called after a hold or use is dropped. Pictures loaded from files take the
// same route through submit.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

// importable checks the stride against width * 4, so a format with another pixel size cannot be
// added here alone.
bool fourBytesPerPixel(uint32_t format) {
  return format == fourcc('A', 'B', '2', '4') || format == fourcc('X', 'B', '2', '4') ||
         format == fourcc('A', 'R', '2', '4') || format == fourcc('X', 'R', '2', '4');
}

// The overlay a request names, or the error for it (and for a compositor that is gone).
uint32_t lookUp(Runtime& rt, uint64_t handle, Overlay*& o) {
  // Cleared before the first return, so callers can test `o` instead of the error: it is non-null
  // exactly when the result is None.
  o = nullptr;
  if (!rt.compositorUp) return vr::VROverlayError_RequestFailed;
  if (handle == vr::k_ulOverlayHandleInvalid) return vr::VROverlayError_InvalidHandle;
  auto it = rt.overlays.find(handle);
  if (it == rt.overlays.end()) return vr::VROverlayError_UnknownOverlay;
  // Points into the table, so it must not be used after removeOverlay has taken the entry out.
  o = &it->second;
  return vr::VROverlayError_None;
}

// As lookUp, and the overlay must belong to the caller (changes to others' overlays are refused).
uint32_t lookUpOwn(Runtime& rt, const Client& c, uint64_t handle, Overlay*& o) {
  uint32_t e = lookUp(rt, handle, o);
  if (e == vr::VROverlayError_None && o->owner != c.id) {
    e = vr::VROverlayError_PermissionDenied;
    // Keeps a refused caller from touching the other client's overlay, its lastError included.
    o = nullptr;
  }
  return e;
}

// The isfinite test is there for infinity, which would pass v > 0; NaN fails both.
bool finitePositive(float v) { return std::isfinite(v) && v > 0; }

// A change to one of the caller's own overlays: the lookup's error, else InvalidParameter when the
// new value is not `valid`, else None once `apply` made it; the overlay keeps the result as its last
// error.
template <class Apply>
uint32_t changeOwn(RequestContext& s, uint64_t handle, bool valid, Apply apply) {
  Overlay* o;
  uint32_t e = lookUpOwn(s.rt, s.c, handle, o);
  // A lookup error takes precedence over a bad value, although the caller worked out `valid`
  // beforehand.
  if (e == vr::VROverlayError_None && !valid) e = vr::VROverlayError_InvalidParameter;
  if (e == vr::VROverlayError_None) apply(*o);
  if (o) o->lastError = e;
  return e;
}

uint32_t create(Runtime& rt, Client& c, const std::string& key, const std::string& name, uint64_t& handle) {
  // Stays 0 on each failure; answerCreateDashboard sends it on in its reply.
  handle = 0;
  if (!rt.compositorUp) return vr::VROverlayError_RequestFailed;
  uint32_t injected;
  // Comes before the key and name checks, so an injected error replaces theirs.
  if (takeFault(rt.failCreate, injected)) return injected;
  if (key.empty()) return vr::VROverlayError_InvalidParameter;
  // OpenVR's limit counts the terminating NUL, hence >=: with 128, a key of 127 bytes is the
  // longest accepted.
  if (key.size() >= vr::k_unVROverlayMaxKeyLength) return vr::VROverlayError_KeyTooLong;
  if (name.size() >= vr::k_unVROverlayMaxNameLength) return vr::VROverlayError_NameTooLong;
  if (overlayByKey(rt, key)) return vr::VROverlayError_KeyInUse;
  size_t owned = 0;
  // Thumbnails are counted too, so one dashboard overlay uses two places of the client's limit.
  for (auto& [h, o] : rt.overlays) owned += o.owner == c.id;
  if (owned >= kMaxOverlaysPerClient) return vr::VROverlayError_OverlayLimitExceeded;
  Overlay o;
  o.handle = rt.nextOverlayHandle++;
  o.key = key;
  o.name = name;
  o.owner = c.id;
  o.ownerPid = c.pid;
  handle = o.handle;
  rt.overlays[o.handle] = o;
  return vr::VROverlayError_None;
}

uint32_t submit(Runtime& rt, Client& c, uint64_t handle, uint64_t texture, int32_t type, int32_t colorSpace) {
  Overlay* o;
  uint32_t e = lookUpOwn(rt, c, handle, o);
  if (e != vr::VROverlayError_None) return e;
  auto b = rt.buffers.find(texture);
  // The empty branch keeps the injected error that takeFault put in `e`. Without a fault, `e` is
  // still None from the lookup, and the checks that follow may change it.
  if (takeFault(rt.failSubmit, e)) {
  } else if (type != vr::TextureType_SharedTextureHandle || b == rt.buffers.end() || !b->second.held) {
    e = vr::VROverlayError_InvalidTexture;
  } else if (colorSpace < vr::ColorSpace_Auto || colorSpace > vr::ColorSpace_Linear) {
    e = vr::VROverlayError_InvalidParameter;
  }
  o->lastError = e;
  if (e != vr::VROverlayError_None) return e;
  uint64_t previous = o->texture;
  // The new use is counted before the old one is dropped. When the same texture is submitted again
  // its count goes from 1 to 2 and back to 1, so it does not reach 0 while the overlay still shows
  // it.
  b->second.overlayUses++;
  o->texture = texture;
  o->texW = b->second.width;
  o->texH = b->second.height;
  o->colorSpace = colorSpace;
  o->textureType = type;
  o->submits++;
  o->lastSubmitNs = monoNowNs();
  if (previous != 0) {
    auto pb = rt.buffers.find(previous);
    // The previous buffer may have left the table already, so it is looked up again rather than
    // assumed.
    if (pb != rt.buffers.end()) pb->second.overlayUses--;
    releaseIfUnused(rt, previous);
  }
  return e;
}

// Checks an import against what the sim can read: one linear plane of 4-byte pixels that lies
// inside the descriptor's file.
bool importable(Runtime& rt, const Client& c, const Buffer& b, uint32_t depth, uint32_t mips, uint32_t layers,
                uint32_t samples, uint64_t modifier, uint32_t planes) {
  if (!rt.compositorUp) return false;
  if (b.width < 1 || b.height < 1 || b.width > 16384 || b.height > 16384) return false;
  if (depth != 1 || mips != 1 || layers != 1 || samples != 1 || modifier != 0 || planes != 1) return false;
  if (!fourBytesPerPixel(b.format)) return false;
  // Width is at most 16384 by now, so width * 4 is at most 65536 and cannot overflow.
  if (b.stride < b.width * 4 || b.stride > (1u << 20)) return false;
  struct stat st;
  if (fstat(b.fd, &st) != 0) return false;
  // Needs 64 bits: the largest stride times the largest height is 2^20 * 2^14 = 2^34. With offset
  // 0, stride 7680 and height 1080 the file must hold at least 8294400 bytes.
  uint64_t end = static_cast<uint64_t>(b.offset) + static_cast<uint64_t>(b.stride) * b.height;
  if (st.st_size < 0 || end > static_cast<uint64_t>(st.st_size)) return false;
  size_t mine = 0;
  for (auto& [h, other] : rt.buffers) mine += other.owner == c.id;
  // The new buffer is not in the table yet, so < lets the client reach the limit exactly.
  return mine < kMaxBuffersPerClient && rt.buffers.size() < kMaxBuffers;
}

}  // namespace

bool answerFind(RequestContext& s, const FindRequest& q, FindReply& a) {
  if (!s.rt.compositorUp) {
    a.error = vr::VROverlayError_RequestFailed;
  } else if (Overlay* found = overlayByKey(s.rt, q.key)) {
    a.handle = found->handle;
  } else {
    a.error = vr::VROverlayError_UnknownOverlay;
  }
  return true;
}

bool answerCreate(RequestContext& s, const CreateRequest& q, CreateReply& a) {
  a.error = create(s.rt, s.c, q.key, q.name, a.handle);
  return true;
}

bool answerDestroy(RequestContext& s, const DestroyRequest& q, DestroyReply& a) {
  Overlay* o;
  a.error = lookUpOwn(s.rt, s.c, q.handle, o);
  if (a.error == vr::VROverlayError_None) removeOverlay(s.rt, q.handle);
  return true;
}

bool answerSetFlag(RequestContext& s, const SetFlagRequest& q, SetFlagReply& a) {
  // flag & (flag - 1) clears the lowest set bit, leaving 0 for a single bit: 8 & 7 is 0, but 12 &
  // 11 is 8 and is refused. Zero would pass that test, so it is excluded first.
  bool oneBit = q.flag != 0 && (q.flag & (q.flag - 1)) == 0;
  a.error = changeOwn(s, q.handle, oneBit, [&](Overlay& o) { o.flags = q.on ? (o.flags | q.flag) : (o.flags & ~q.flag); });
  return true;
}

bool answerGetFlags(RequestContext& s, const GetFlagsRequest& q, GetFlagsReply& a) {
  Overlay* o;
  a.error = lookUp(s.rt, q.handle, o);
  a.flags = o ? o->flags : 0;
  return true;
}

bool answerSetWidth(RequestContext& s, const SetWidthRequest& q, SetWidthReply& a) {
  a.error = changeOwn(s, q.handle, finitePositive(q.metres), [&](Overlay& o) { o.width = q.metres; });
  return true;
}

bool answerGetWidth(RequestContext& s, const GetWidthRequest& q, GetWidthReply& a) {
  Overlay* o;
  a.error = lookUp(s.rt, q.handle, o);
  a.metres = o ? o->width : 0;
  return true;
}

// Every tracking universe is the same space here: the origin is not looked at.
bool answerSetTransform(RequestContext& s, const SetTransformRequest& q, SetTransformReply& a) {
  bool finite = std::all_of(q.transform.begin(), q.transform.end(), [](float v) { return std::isfinite(v); });
  a.error = changeOwn(s, q.handle, finite, [&](Overlay& o) {
    vr::HmdMatrix34_t m;
    // The 12 numbers come row by row: i = 7 lands in m[1][3], the y translation.
    for (int i = 0; i < 12; i++) m.m[i / 4][i % 4] = q.transform[i];
    o.placement = fromVR(m);
    // Also ends an earlier attachment to a device made by answerSetDeviceTransform.
    o.relativeTo = kAbsolutePlacement;
  });
  return true;
}

bool answerCoordTransform(RequestContext& s, const CoordTransformRequest& q, CoordTransformReply& a) {
  Overlay* o;
  uint32_t e = lookUp(s.rt, q.handle, o);
  // On an error this default pose is what the reply carries.
  Pose p;
  if (e == vr::VROverlayError_None &&
      (!finitePositive(o->mouseW) || !finitePositive(o->mouseH) || !std::isfinite(q.x) || !std::isfinite(q.y)))
    e = vr::VROverlayError_InvalidParameter;
  if (e == vr::VROverlayError_None) {
    // Overlay coordinates run from (0, 0) at the bottom-left to the mouse scale at the top-right.
    v3 local{(q.x / o->mouseW - 0.5f) * o->width, (q.y / o->mouseH - 0.5f) * overlayHeight(*o), 0};
    overlayWorldPose(s.rt, *o, monoNowNs(), p);
    // Only the position moves to the point; the rotation stays the overlay's own.
    p.t = p.apply(local);
  }
  a.error = e;
  a.transform = wireMatrix(p);
  return true;
}

// Not done through changeOwn, whose `valid` is fixed before the lookup: this refusal depends on
// the overlay found and has its own error code.
bool answerShow(RequestContext& s, const ShowRequest& q, ShowReply& a) {
  Overlay* o;
  uint32_t e = lookUpOwn(s.rt, s.c, q.handle, o);
  // The dashboard decides when a dashboard overlay or its thumbnail shows.
  if (e == vr::VROverlayError_None && (o->dashboard || o->thumbnailOf)) e = vr::VROverlayError_WrongVisibilityType;
  if (e == vr::VROverlayError_None) o->visible = q.visible != 0;
  if (o) o->lastError = e;
  a.error = e;
  return true;
}

bool answerIsVisible(RequestContext& s, const IsVisibleRequest& q, IsVisibleReply& a) {
  Overlay* o;
  // The error is dropped on purpose of the reply's shape: an unknown overlay or a compositor that
  // is gone reads as not visible.
  lookUp(s.rt, q.handle, o);
  a.visible = o && o->visible ? 1 : 0;
  return true;
}

bool answerGetMouseScale(RequestContext& s, const GetMouseScaleRequest& q, GetMouseScaleReply& a) {
  Overlay* o;
  a.error = lookUp(s.rt, q.handle, o);
  a.width = o ? o->mouseW : 0;
  a.height = o ? o->mouseH : 0;
  return true;
}

bool answerSetMouseScale(RequestContext& s, const SetMouseScaleRequest& q, SetMouseScaleReply& a) {
  a.error = changeOwn(s, q.handle, finitePositive(q.width) && finitePositive(q.height), [&](Overlay& o) {
    o.mouseW = q.width;
    o.mouseH = q.height;
  });
  return true;
}

bool answerSetTexture(RequestContext& s, const SetTextureRequest& q, SetTextureReply& a) {
  a.error = submit(s.rt, s.c, q.handle, q.texture, q.type, q.colorSpace);
  return true;
}

bool answerGetTextureSize(RequestContext& s, const GetTextureSizeRequest& q, GetTextureSizeReply& a) {
  Overlay* o;
  uint32_t e = lookUp(s.rt, q.handle, o);
  // submit takes the size from a buffer at least one pixel wide, so a width of 0 means no texture
  // has been accepted yet.
  if (e == vr::VROverlayError_None && o->texW == 0) e = vr::VROverlayError_InvalidTexture;
  a.error = e;
  a.width = o ? o->texW : 0;
  a.height = o ? o->texH : 0;
  return true;
}

bool answerPollOverlayEvent(RequestContext& s, const PollOverlayEventRequest& q, PollOverlayEventReply& a) {
  Overlay* o;
  // A failed lookup and an empty queue look the same to the caller: the reply's event is left
  // unset.
  if (lookUpOwn(s.rt, s.c, q.handle, o) != vr::VROverlayError_None || o->events.empty()) return true;
  a.event = wireEvent(o->events.front(), monoNowNs());
  o->events.pop_front();
  return true;
}

bool answerSetBounds(RequestContext& s, const SetBoundsRequest& q, SetBoundsReply& a) {
  Overlay* o;
  uint32_t e = lookUpOwn(s.rt, s.c, q.handle, o);
  // Finite values are all that is asked. A minimum above its maximum passes, as with vMin 1 and
  // vMax 0 for a picture flipped vertically.
  float b[4] = {q.uMin, q.vMin, q.uMax, q.vMax};
  bool finite = std::all_of(b, b + 4, [](float v) { return std::isfinite(v); });
  if (e == vr::VROverlayError_None && !finite) e = vr::VROverlayError_InvalidParameter;
  if (e == vr::VROverlayError_None) std::copy(b, b + 4, o->bounds);
  a.error = e;
  return true;
}

bool answerSetInputMethod(RequestContext& s, const SetInputMethodRequest& q, SetInputMethodReply& a) {
  Overlay* o;
  uint32_t e = lookUpOwn(s.rt, s.c, q.handle, o);
  if (e == vr::VROverlayError_None && q.method > vr::VROverlayInputMethod_Mouse) e = vr::VROverlayError_InvalidParameter;
  if (e == vr::VROverlayError_None) o->inputMethod = q.method;
  a.error = e;
  return true;
}

bool answerCreateDashboard(RequestContext& s, const CreateDashboardRequest& q, CreateDashboardReply& a) {
  Runtime& rt = s.rt;
  uint64_t main = 0, thumb = 0;
  // 10 is the length of ".thumbnail", so the longer key is checked before anything is created:
  // with a limit of 128, a key of 117 bytes passes and one of 118 is refused.
  uint32_t e = q.key.size() + 10 >= vr::k_unVROverlayMaxKeyLength ? uint32_t(vr::VROverlayError_KeyTooLong)
                                                                  : create(rt, s.c, q.key, q.name, main);
  if (e == vr::VROverlayError_None) {
    e = create(rt, s.c, q.key + ".thumbnail", q.name, thumb);
    if (e != vr::VROverlayError_None) {
      // The pair exists whole or not at all. The second create can fail on its own, for instance
      // at the overlay limit, and has then set `thumb` to 0 itself.
      removeOverlay(rt, main);
      main = 0;
    } else {
      rt.overlays[main].dashboard = true;
      rt.overlays[main].thumbnail = thumb;
      rt.overlays[thumb].thumbnailOf = main;
      // Placed on the dashboard at once, its thumbnail shown if the dashboard is open.
      refreshDashboardOverlays(rt, monoNowNs());
    }
  }
  a.error = e;
  a.main = main;
  a.thumbnail = thumb;
  return true;
}

bool answerShowDashboard(RequestContext& s, const ShowDashboardRequest& q, ShowDashboardReply&) {
  Runtime& rt = s.rt;
  Overlay* shown = q.key.empty() ? nullptr : overlayByKey(rt, q.key);
  if (rt.compositorUp) {
    // An empty or unknown key, or one of an ordinary overlay, still opens the dashboard, but with
    // no overlay chosen.
    rt.dashboardShown = shown && shown->dashboard ? shown->handle : 0;
    // The event marks the change from closed to open; a call while it is open just switches the
    // chosen overlay.
    if (!rt.world.dashboard) {
      rt.world.dashboard = true;
      broadcastDashboardEvent(rt, vr::VREvent_DashboardActivated, monoNowNs());
    }
    refreshDashboardOverlays(rt, monoNowNs());
  }
  return true;
}

bool answerDashboardVisible(RequestContext& s, const DashboardVisibleRequest&, DashboardVisibleReply& a) {
  a.visible = s.rt.compositorUp && s.rt.world.dashboard ? 1 : 0;
  return true;
}

// The buffer takes the request's descriptor. Only a bad plane count or application type breaks the
// protocol; a buffer the sim cannot read is refused with ok 0.
bool answerImport(RequestContext& s, const ImportRequest& q, ImportReply& a) {
  // Returns before the descriptor is taken, leaving it to handleRequest to close. It also
  // guarantees that planes[0] exists below.
  if (q.planes.empty() || q.appType >= vr::VRApplication_Max) return false;
  Runtime& rt = s.rt;
  Buffer b;
  b.width = q.width;
  b.height = q.height;
  b.format = q.format;
  b.offset = q.planes[0].offset;
  b.stride = q.planes[0].stride;
  b.fd = s.fd;
  // From here the descriptor belongs to `b`. Left in the context, it would be closed by
  // handleRequest after this returns, under the stored buffer.
  s.fd = -1;
  b.owner = s.c.id;
  uint32_t injected = kImportFaultFalse;
  bool faulted = takeFault(rt.failImport, injected);
  bool ok = b.fd >= 0 && !faulted &&
            importable(rt, s.c, b, q.depth, q.mips, q.layers, q.samples, q.modifier, static_cast<uint32_t>(q.planes.size()));
  if (!ok) {
    if (b.fd >= 0) close(b.fd);
    // One injected fault reports success without setting a handle; other refusals report ok 0.
    a.ok = faulted && injected == kImportFaultZeroHandle ? 1 : 0;
    return true;
  }
  b.handle = rt.nextBufferHandle++;
  rt.buffers[b.handle] = b;
  a.ok = 1;
  a.handle = b.handle;
  return true;
}

bool answerUnref(RequestContext& s, const UnrefRequest& q, UnrefReply& a) {
  auto it = s.rt.buffers.find(q.handle);
  // `held` makes a second unref of the same buffer fail. An overlay still showing the buffer keeps
  // its own use of it, but submit no longer accepts the handle.
  bool ok = it != s.rt.buffers.end() && it->second.owner == s.c.id && it->second.held;
  if (ok) {
    it->second.held = false;
    releaseIfUnused(s.rt, q.handle);
  }
  a.ok = ok ? 1 : 0;
  return true;
}

bool answerOverlayKey(RequestContext& s, const OverlayKeyRequest& q, OverlayKeyReply& a) {
  Overlay* o;
  a.error = lookUp(s.rt, q.handle, o);
  if (o) {
    a.key = o->key;
    a.name = o->name;
  }
  return true;
}

bool answerSetColour(RequestContext& s, const SetColourRequest& q, SetColourReply& a) {
  bool valid = true;
  // One bad channel refuses the whole colour, so the three are changed together or not at all.
  for (float c : {q.red, q.green, q.blue}) valid = valid && std::isfinite(c) && c >= 0 && c <= 1;
  a.error = changeOwn(s, q.handle, valid, [&](Overlay& o) {
    o.colour[0] = q.red;
    o.colour[1] = q.green;
    o.colour[2] = q.blue;
  });
  return true;
}

bool answerSetAlpha(RequestContext& s, const SetAlphaRequest& q, SetAlphaReply& a) {
  a.error = changeOwn(s, q.handle, std::isfinite(q.alpha) && q.alpha >= 0 && q.alpha <= 1,
                      [&](Overlay& o) { o.alpha = q.alpha; });
  return true;
}

bool answerSetSortOrder(RequestContext& s, const SetSortOrderRequest& q, SetSortOrderReply& a) {
  a.error = changeOwn(s, q.handle, true, [&](Overlay& o) { o.sortOrder = q.order; });
  return true;
}

bool answerGetLook(RequestContext& s, const GetLookRequest& q, GetLookReply& a) {
  Overlay* o;
  a.error = lookUp(s.rt, q.handle, o);
  if (o) {
    a.red = o->colour[0];
    a.green = o->colour[1];
    a.blue = o->colour[2];
    a.alpha = o->alpha;
    a.order = o->sortOrder;
  }
  return true;
}

// Relative to a tracked device, which then carries it; one that is not tracked hides it.
bool answerSetDeviceTransform(RequestContext& s, const SetDeviceTransformRequest& q, SetDeviceTransformReply& a) {
  bool finite = std::all_of(q.transform.begin(), q.transform.end(), [](float v) { return std::isfinite(v); });
  // Only the index range is checked, so an overlay can be attached before its device is present.
  a.error = changeOwn(s, q.handle, finite && q.device < vr::k_unMaxTrackedDeviceCount, [&](Overlay& o) {
    vr::HmdMatrix34_t m;
    for (int i = 0; i < 12; i++) m.m[i / 4][i % 4] = q.transform[i];
    o.placement = fromVR(m);
    o.relativeTo = q.device;
  });
  return true;
}

// The PNG becomes a buffer of vrsim's own (RGBA, rows from the top), shown as the overlay's
// texture and gone when another replaces it.
bool answerFromFile(RequestContext& s, const FromFileRequest& q, FromFileReply& a) {
  constexpr size_t kMaxPictureFile = 16u << 20;
  // Compared with the size in the picture's header before decoding, so a small file that declares
  // a huge picture is not unpacked. At the limit the pixels take 4096 * 4096 * 4 bytes, or 64 MiB.
  constexpr int kMaxPictureSide = 4096;
  Overlay* o;
  a.error = lookUpOwn(s.rt, s.c, q.handle, o);
  if (a.error != vr::VROverlayError_None) return true;
  std::string bytes, why;
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels = nullptr;
  // The first step that fails ends the chain with its reason in `why` and `pixels` null. The empty
  // branch keeps the phrase readApplicationFile wrote.
  if (!readApplicationFile(q.path, kMaxPictureFile, bytes, why)) {
  } else if (!stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), &w, &h,
                                    &channels)) {
    why = "is no picture vrsim can read (" + std::string(stbi_failure_reason()) + ")";
  } else if (w > kMaxPictureSide || h > kMaxPictureSide) {
    why = "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than 4096 a side";
  } else if (!(pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                                              &w, &h, &channels, 4))) {
    why = std::string("cannot be decoded (") + stbi_failure_reason() + ")";
  }
  size_t size = size_t(w) * size_t(h) * 4;
  // Stays -1 without pixels, so the one test of `fd` below covers failures of reading, decoding
  // and storing alike.
  int fd = pixels ? memfd_create("vrsim-overlay-file", MFD_CLOEXEC) : -1;
  if (pixels && (fd < 0 || ftruncate(fd, off_t(size)) != 0 || pwrite(fd, pixels, size, 0) != ssize_t(size))) {
    // errno is read before close, which could overwrite it.
    why = std::string("cannot be held: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    fd = -1;
  }
  stbi_image_free(pixels);
  if (fd < 0) {
    logClientLine(s.c, "IVROverlay::SetOverlayFromFile: " + q.path + ": " + why);
    a.error = o->lastError = vr::VROverlayError_UnableToLoadFile;
    return true;
  }
  Buffer b;
  b.handle = s.rt.nextBufferHandle++;
  b.fd = fd;
  b.width = uint32_t(w);
  b.height = uint32_t(h);
  b.stride = uint32_t(w) * 4;
  b.format = fourcc('A', 'B', '2', '4');
  b.owner = s.c.id;
  s.rt.buffers[b.handle] = b;
  a.error = submit(s.rt, s.c, q.handle, b.handle, vr::TextureType_SharedTextureHandle, vr::ColorSpace_Auto);
  // The hold has to last through submit, which refuses a buffer that is not held. Dropping it
  // afterwards leaves the overlay's use as the only one, so the next texture frees the buffer; if
  // submit failed there is no use, and the release here can free it at once.
  s.rt.buffers[b.handle].held = false;
  releaseIfUnused(s.rt, b.handle);
  return true;
}

}  // namespace vrsim

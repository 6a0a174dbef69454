// The overlay interface and buffer import, as vrsim answers them.
#include <openvr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "ops.h"

namespace vrsim {
namespace {

// The first character lands in the lowest byte, so 'A', 'B', '2', '4' gives 0x34324241.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

// importable's check of the stride against width * 4 holds only for formats of this size, so a
// format added here must also take four bytes per pixel.
bool fourBytesPerPixel(uint32_t format) {
  return format == fourcc('A', 'B', '2', '4') || format == fourcc('X', 'B', '2', '4') ||
         format == fourcc('A', 'R', '2', '4') || format == fourcc('X', 'R', '2', '4');
}

// The overlay a request names, or the error for it (and for a compositor that is gone).
uint32_t lookUp(Runtime& rt, uint64_t handle, Overlay*& o) {
  // Cleared first so that callers can test `o` after an error instead of the code. The compositor
  // check comes before the handle checks, so once it is gone even a bad handle answers
  // RequestFailed.
  o = nullptr;
  if (!rt.compositorUp) return vr::VROverlayError_RequestFailed;
  if (handle == vr::k_ulOverlayHandleInvalid) return vr::VROverlayError_InvalidHandle;
  auto it = rt.overlays.find(handle);
  if (it == rt.overlays.end()) return vr::VROverlayError_UnknownOverlay;
  o = &it->second;
  return vr::VROverlayError_None;
}

// As lookUp, and the overlay must belong to the caller (changes to others' overlays are refused).
uint32_t lookUpOwn(Runtime& rt, const Client& c, uint64_t handle, Overlay*& o) {
  uint32_t e = lookUp(rt, handle, o);
  // The pointer is cleared along with the refusal; otherwise the callers' `if (o)` would record
  // the caller's error on somebody else's overlay.
  if (e == vr::VROverlayError_None && o->owner != c.id) {
    e = vr::VROverlayError_PermissionDenied;
    o = nullptr;
  }
  return e;
}

// NaN and infinity are refused as well as zero and negatives, since these values are later used as
// sizes and divisors.
bool finitePositive(float v) { return std::isfinite(v) && v > 0; }

uint32_t create(Runtime& rt, Client& c, const std::string& key, const std::string& name, uint64_t& handle) {
  // The handle stays 0 on each error path, and callers send it as it is.
  handle = 0;
  if (!rt.compositorUp) return vr::VROverlayError_RequestFailed;
  uint32_t injected;
  // An injected fault is taken before the parameters are looked at, so it can answer even a
  // request that would have failed anyway.
  if (takeFault(rt.failCreate, injected)) return injected;
  if (key.empty()) return vr::VROverlayError_InvalidParameter;
  // OpenVR's length limits count the terminating null, so a string as long as the limit is already
  // too long.
  if (key.size() >= vr::k_unVROverlayMaxKeyLength) return vr::VROverlayError_KeyTooLong;
  if (name.size() >= vr::k_unVROverlayMaxNameLength) return vr::VROverlayError_NameTooLong;
  if (overlayByKey(rt, key)) return vr::VROverlayError_KeyInUse;
  size_t owned = 0;
  // Counts by scanning the overlays, so there is no separate counter to keep in step on removal. A
  // dashboard overlay and its thumbnail count as two.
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
  // The branch is empty on purpose: takeFault has put the injected error in `e`, and the checks
  // below are skipped. Otherwise the texture must be an imported buffer whose importer has not yet
  // given it up with OpUnref.
  if (takeFault(rt.failSubmit, e)) {
  } else if (type != vr::TextureType_SharedTextureHandle || b == rt.buffers.end() || !b->second.held) {
    e = vr::VROverlayError_InvalidTexture;
  } else if (colorSpace < vr::ColorSpace_Auto || colorSpace > vr::ColorSpace_Linear) {
    e = vr::VROverlayError_InvalidParameter;
  }
  // Recorded for success and failure alike. On failure the overlay keeps its previous texture and
  // counts.
  o->lastError = e;
  if (e != vr::VROverlayError_None) return e;
  uint64_t previous = o->texture;
  // The new use is counted before the old one is dropped. Submitting the same texture again takes
  // its count from 1 to 2 and back to 1, so releaseIfUnused never sees it at 0.
  b->second.overlayUses++;
  o->texture = texture;
  // The size is copied to the overlay, so OpGetTextureSize answers without looking up the buffer.
  o->texW = b->second.width;
  o->texH = b->second.height;
  o->colorSpace = colorSpace;
  o->textureType = type;
  o->submits++;
  o->lastSubmitNs = monoNowNs();
  if (previous != 0) {
    auto pb = rt.buffers.find(previous);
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
  // Computed in 64 bits because the largest stride times the largest height is 2^34. With offset
  // 0, stride 7680 and height 1080 the file must hold at least 8294400 bytes; the last row counts
  // with its full stride.
  uint64_t end = static_cast<uint64_t>(b.offset) + static_cast<uint64_t>(b.stride) * b.height;
  if (st.st_size < 0 || end > static_cast<uint64_t>(st.st_size)) return false;
  size_t mine = 0;
  for (auto& [h, other] : rt.buffers) mine += other.owner == c.id;
  // The new buffer is not in the map yet, so "less than" lets each limit be reached but not
  // passed.
  return mine < kMaxBuffersPerClient && rt.buffers.size() < kMaxBuffers;
}

}  // namespace

// Each case reads its fields and checks the packet's length before it changes any state, so a
// malformed packet has no effect. A refused request still returns true: the error goes into the
// answer, and the remaining fields are filled with zeros or defaults so that the answer keeps its
// layout.
bool answerOverlay(Runtime& rt, Client& c, uint32_t op, Reader& r, int& fd, Writer& w) {
  Overlay* o = nullptr;
  switch (op) {
    case OpFind: {
      std::string key = r.str(4096);
      if (!r.done()) return false;
      uint32_t e = vr::VROverlayError_None;
      uint64_t h = 0;
      if (!rt.compositorUp) {
        e = vr::VROverlayError_RequestFailed;
      } else if (Overlay* found = overlayByKey(rt, key)) {
        // There is no owner check, so a client can find another's overlay and read it through the
        // lookUp cases; the lookUpOwn cases will refuse it.
        h = found->handle;
      } else {
        e = vr::VROverlayError_UnknownOverlay;
      }
      w.u32(e);
      w.u64(h);
      return true;
    }
    case OpCreate: {
      std::string key = r.str(4096), name = r.str(4096);
      if (!r.done()) return false;
      uint64_t h;
      uint32_t e = create(rt, c, key, name, h);
      w.u32(e);
      w.u64(h);
      return true;
    }
    case OpDestroy: {
      uint64_t h = r.u64();
      if (!r.done()) return false;
      uint32_t e = lookUpOwn(rt, c, h, o);
      // Nothing is stored in lastError here, because on success the overlay is gone and `o` must
      // not be used again.
      if (e == vr::VROverlayError_None) removeOverlay(rt, h);
      w.u32(e);
      return true;
    }
    case OpSetFlag: {
      uint64_t h = r.u64();
      uint32_t flag = r.u32();
      uint8_t on = r.u8();
      if (!r.done()) return false;
      uint32_t e = lookUpOwn(rt, c, h, o);
      // A flag is one bit.
      if (e == vr::VROverlayError_None && (flag == 0 || (flag & (flag - 1)) != 0)) e = vr::VROverlayError_InvalidParameter;
      // The test above clears the lowest set bit: 0x40 & 0x3f is 0 and passes, while 0x60 & 0x5f
      // leaves 0x40 and is refused.
      if (e == vr::VROverlayError_None) o->flags = on ? (o->flags | flag) : (o->flags & ~flag);
      if (o) o->lastError = e;
      w.u32(e);
      return true;
    }
    case OpGetFlags: {
      uint64_t h = r.u64();
      if (!r.done()) return false;
      uint32_t e = lookUp(rt, h, o);
      w.u32(e);
      w.u32(o ? o->flags : 0);
      return true;
    }
    case OpSetWidth: {
      uint64_t h = r.u64();
      float metres = r.f32();
      if (!r.done()) return false;
      uint32_t e = lookUpOwn(rt, c, h, o);
      if (e == vr::VROverlayError_None && !finitePositive(metres)) e = vr::VROverlayError_InvalidParameter;
      if (e == vr::VROverlayError_None) o->width = metres;
      if (o) o->lastError = e;
      w.u32(e);
      return true;
    }
    case OpGetWidth: {
      uint64_t h = r.u64();
      if (!r.done()) return false;
      uint32_t e = lookUp(rt, h, o);
      w.u32(e);
      w.f32(o ? o->width : 0);
      return true;
    }
    case OpSetTransform: {
      uint64_t h = r.u64();
      r.u32();  // every tracking universe is the same space here
      vr::HmdMatrix34_t m;
      bool finite = true;
      // All twelve floats are read even after a bad one, so that the length check still sees the
      // whole packet.
      for (auto& row : m.m)
        for (float& v : row) {
          v = r.f32();
          finite = finite && std::isfinite(v);
        }
      if (!r.done()) return false;
      uint32_t e = lookUpOwn(rt, c, h, o);
      if (e == vr::VROverlayError_None && !finite) e = vr::VROverlayError_InvalidParameter;
      if (e == vr::VROverlayError_None) {
        o->placement = fromVR(m);
        // An absolute transform replaces any earlier placement relative to something else.
        o->relativeTo = kAbsolutePlacement;
      }
      if (o) o->lastError = e;
      w.u32(e);
      return true;
    }
    case OpCoordTransform: {
      uint64_t h = r.u64();
      r.u32();
      float x = r.f32(), y = r.f32();
      if (!r.done()) return false;
      uint32_t e = lookUp(rt, h, o);
      Pose p;
      if (e == vr::VROverlayError_None &&
          (!finitePositive(o->mouseW) || !finitePositive(o->mouseH) || !std::isfinite(x) || !std::isfinite(y)))
        e = vr::VROverlayError_InvalidParameter;
      // With a mouse scale of 1000 and a width of 2 m, x = 750 gives (0.75 - 0.5) * 2, which is
      // 0.5 m right of the centre.
      if (e == vr::VROverlayError_None) {
        // Overlay coordinates run from (0, 0) at the bottom-left to the mouse scale at the top-right.
        v3 local{(x / o->mouseW - 0.5f) * o->width, (y / o->mouseH - 0.5f) * overlayHeight(*o), 0};
        overlayWorldPose(rt, *o, monoNowNs(), p);
        // Only the position moves to the point; the rotation stays the overlay's. On an error the
        // default pose is sent instead.
        p.t = p.apply(local);
      }
      w.u32(e);
      writePose(w, p);
      return true;
    }
    case OpShow: {
      uint64_t h = r.u64();
      uint8_t visible = r.u8();
      if (!r.done()) return false;
      uint32_t e = lookUpOwn(rt, c, h, o);
      // The dashboard decides when a dashboard overlay or its thumbnail shows.
      if (e == vr::VROverlayError_None && (o->dashboard || o->thumbnailOf)) e = vr::VROverlayError_WrongVisibilityType;
      if (e == vr::VROverlayError_None) o->visible = visible != 0;
      if (o) o->lastError = e;
      w.u32(e);
      return true;
    }
    case OpIsVisible: {
      uint64_t h = r.u64();
      if (!r.done()) return false;
      // The answer has no error field, so the code is dropped and an unknown overlay reads as not
      // visible.
      lookUp(rt, h, o);
      w.u8(o && o->visible ? 1 : 0);
      return true;
    }
    case OpGetMouseScale: {
      uint64_t h = r.u64();
      if (!r.done()) return false;
      uint32_t e = lookUp(rt, h, o);
      w.u32(e);
      w.f32(o ? o->mouseW : 0);
      w.f32(o ? o->mouseH : 0);
      return true;
    }
    case OpSetMouseScale: {
      uint64_t h = r.u64();
      float mw = r.f32(), mh = r.f32();
      if (!r.done()) return false;
      uint32_t e = lookUpOwn(rt, c, h, o);
      if (e == vr::VROverlayError_None && (!finitePositive(mw) || !finitePositive(mh)))
        e = vr::VROverlayError_InvalidParameter;
      if (e == vr::VROverlayError_None) {
        o->mouseW = mw;
        o->mouseH = mh;
      }
      if (o) o->lastError = e;
      w.u32(e);
      return true;
    }
    case OpSetTexture: {
      uint64_t h = r.u64(), texture = r.u64();
      int32_t type = r.i32(), colorSpace = r.i32();
      if (!r.done()) return false;
      w.u32(submit(rt, c, h, texture, type, colorSpace));
      return true;
    }
    case OpGetTextureSize: {
      uint64_t h = r.u64();
      if (!r.done()) return false;
      uint32_t e = lookUp(rt, h, o);
      // A width of 0 means that no texture has been submitted yet, since importable refuses empty
      // buffers.
      if (e == vr::VROverlayError_None && o->texW == 0) e = vr::VROverlayError_InvalidTexture;
      w.u32(e);
      w.u32(o ? o->texW : 0);
      w.u32(o ? o->texH : 0);
      return true;
    }
    case OpPollOverlayEvent: {
      uint64_t h = r.u64();
      if (!r.done()) return false;
      // Only the owner can take events, and each one is removed as it is read. With none waiting,
      // a default Event fills the same fields.
      bool has = lookUpOwn(rt, c, h, o) == vr::VROverlayError_None && !o->events.empty();
      Event e;
      if (has) {
        e = o->events.front();
        o->events.pop_front();
      }
      w.u8(has ? 1 : 0);
      w.u32(e.type);
      w.u32(e.device);
      // The event's age in seconds: 250000000 ns becomes 0.25. The subtraction is done in whole
      // nanoseconds first, so the size of the clock value costs no precision.
      w.f32(has ? static_cast<float>(static_cast<double>(monoNowNs() - e.queuedNs) / 1e9) : 0.f);
      w.raw(e.data, sizeof e.data);
      return true;
    }
    case OpSetBounds: {
      uint64_t h = r.u64();
      float b[4];
      for (float& v : b) v = r.f32();
      if (!r.done()) return false;
      uint32_t e = lookUpOwn(rt, c, h, o);
      // Only finiteness is checked, so reversed bounds are accepted and stored as sent.
      bool finite = std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]);
      if (e == vr::VROverlayError_None && !finite) e = vr::VROverlayError_InvalidParameter;
      if (e == vr::VROverlayError_None) std::copy(b, b + 4, o->bounds);
      w.u32(e);
      return true;
    }
    case OpSetInputMethod: {
      uint64_t h = r.u64();
      uint32_t method = r.u32();
      if (!r.done()) return false;
      uint32_t e = lookUpOwn(rt, c, h, o);
      if (e == vr::VROverlayError_None && method > vr::VROverlayInputMethod_Mouse) e = vr::VROverlayError_InvalidParameter;
      if (e == vr::VROverlayError_None) o->inputMethod = method;
      w.u32(e);
      return true;
    }
    case OpCreateDashboard: {
      std::string key = r.str(4096), name = r.str(4096);
      if (!r.done()) return false;
      uint64_t main = 0, thumb = 0;
      // Leaves room for the 10 characters of ".thumbnail" before anything is created, so the
      // second key cannot be the one that is too long.
      uint32_t e = key.size() + 10 >= vr::k_unVROverlayMaxKeyLength ? uint32_t(vr::VROverlayError_KeyTooLong)
                                                                    : create(rt, c, key, name, main);
      if (e == vr::VROverlayError_None) {
        e = create(rt, c, key + ".thumbnail", name, thumb);
        // The pair exists whole or not at all. The second create can still fail, for example at
        // the overlay limit or because its key is in use, and the first overlay is then removed.
        if (e != vr::VROverlayError_None) {
          removeOverlay(rt, main);
          main = 0;
        } else {
          rt.overlays[main].dashboard = true;
          rt.overlays[main].thumbnail = thumb;
          rt.overlays[thumb].thumbnailOf = main;
        }
      }
      w.u32(e);
      w.u64(main);
      w.u64(thumb);
      return true;
    }
    case OpShowDashboard: {
      std::string key = r.str(4096);
      if (!r.done()) return false;
      Overlay* shown = key.empty() ? nullptr : overlayByKey(rt, key);
      if (rt.compositorUp) {
        // An empty or unknown key, or that of an ordinary overlay, selects nothing, but the
        // dashboard still opens.
        rt.dashboardShown = shown && shown->dashboard ? shown->handle : 0;
        // The event is sent only when the dashboard goes from hidden to shown; a repeated request
        // just changes the selection. This operation writes no answer fields.
        if (!rt.world.dashboard) {
          rt.world.dashboard = true;
          broadcastEvent(rt, vr::VREvent_DashboardActivated, vr::k_unTrackedDeviceIndexInvalid, monoNowNs());
        }
        refreshDashboardOverlays(rt, monoNowNs());
      }
      return true;
    }
    case OpDashboardVisible: {
      if (!r.done()) return false;
      w.u8(rt.compositorUp && rt.world.dashboard ? 1 : 0);
      return true;
    }
    case OpImport: {
      uint32_t appType = r.u32();
      Buffer b;
      b.width = r.u32();
      b.height = r.u32();
      uint32_t depth = r.u32(), mips = r.u32(), layers = r.u32(), samples = r.u32();
      b.format = r.u32();
      uint64_t modifier = r.u64();
      uint32_t planes = r.u32();
      // The plane count is checked before it drives the loop below, which would otherwise run as
      // long as the packet says.
      if (!r.ok || planes < 1 || planes > vr::MaxDmabufPlaneCount) return false;
      b.offset = r.u32();
      b.stride = r.u32();
      // Further planes are read only to reach the packet's end. importable then refuses them, so a
      // multi-plane import gets a normal negative answer and not a protocol error.
      for (uint32_t i = 1; i < planes; i++) {
        r.u32();
        r.u32();
      }
      if (!r.done() || appType >= vr::VRApplication_Max) return false;
      // From here the descriptor belongs to this case, which closes it on refusal or keeps it in
      // the buffer. The earlier returns leave it with the caller.
      b.fd = fd;
      fd = -1;
      b.owner = c.id;
      uint32_t injected = kImportFaultFalse;
      bool faulted = takeFault(rt.failImport, injected);
      bool ok = b.fd >= 0 && !faulted && importable(rt, c, b, depth, mips, layers, samples, modifier, planes);
      if (!ok) {
        if (b.fd >= 0) close(b.fd);
        // The zero-handle fault answers success with handle 0; any other refusal answers failure
        // with handle 0.
        w.u8(faulted && injected == kImportFaultZeroHandle ? 1 : 0);
        w.u64(0);
        return true;
      }
      b.handle = rt.nextBufferHandle++;
      rt.buffers[b.handle] = b;
      w.u8(1);
      w.u64(b.handle);
      return true;
    }
    case OpUnref: {
      uint64_t h = r.u64();
      if (!r.done()) return false;
      auto it = rt.buffers.find(h);
      // Only the importer can give up its hold, and only once: a second OpUnref answers 0.
      bool ok = it != rt.buffers.end() && it->second.owner == c.id && it->second.held;
      if (ok) {
        // Overlays still showing the buffer keep it through overlayUses, and submit then lets it
        // go when the last of them changes texture. With `held` false it can no longer be
        // submitted.
        it->second.held = false;
        releaseIfUnused(rt, h);
      }
      w.u8(ok ? 1 : 0);
      return true;
    }
  }
  return false;
}

}  // namespace vrsim

// IVROverlay: overlays, their properties, textures and the dashboard, each a request to vrsim
// (the dashboard's visibility comes from the runtime's state page when it has one).
// Without an answer from the runtime every call reports VROverlayError_RequestFailed.
#include <cstring>

#include "client.h"
#include "interface_bases.h"
#include "names.h"
#include "not_simulated.h"
#include "pixels.h"
#include "readback.h"

namespace vrsim {
namespace {

// Stands for both a call that failed and a reply that did not read as expected, so a caller cannot
// tell these from a RequestFailed sent by the runtime itself.
constexpr vr::EVROverlayError kNoAnswer = vr::VROverlayError_RequestFailed;

// Begins a request with the overlay handle. Callers append their arguments after it, and the order
// in which they do so is the layout of the message.
Writer handleArg(vr::VROverlayHandle_t h) {
  Writer w;
  w.u64(h);
  return w;
}

// A request whose reply is just an error code.
vr::EVROverlayError plain(Op op, const Writer& w) {
  // The code is passed on only if the reply read cleanly; otherwise e could be meaningless and
  // kNoAnswer replaces it.
  std::string reply;
  if (!call(op, w, reply)) return kNoAnswer;
  Reader r(reply.data(), reply.size());
  uint32_t e = r.u32();
  return r.done() ? static_cast<vr::EVROverlayError>(e) : kNoAnswer;
}

// For requests that answer with an error code and an overlay handle. The output is set to the
// invalid handle before the request is sent, so after any failure the caller holds that and not a
// stale handle.
vr::EVROverlayError keyed(Op op, const Writer& w, vr::VROverlayHandle_t* out) {
  if (out) *out = vr::k_ulOverlayHandleInvalid;
  std::string reply;
  if (!call(op, w, reply)) return kNoAnswer;
  Reader r(reply.data(), reply.size());
  uint32_t e = r.u32();
  uint64_t h = r.u64();
  if (!r.done()) return kNoAnswer;
  if (out && e == vr::VROverlayError_None) *out = h;
  return static_cast<vr::EVROverlayError>(e);
}

struct Overlay : IVROverlayBase {
  vr::EVROverlayError FindOverlay(const char* key, vr::VROverlayHandle_t* pOverlayHandle) override {
    if (!key || !pOverlayHandle) return vr::VROverlayError_InvalidParameter;
    Writer w;
    w.str(key);
    return keyed(OpFind, w, pOverlayHandle);
  }

  vr::EVROverlayError CreateOverlay(const char* key, const char* name, vr::VROverlayHandle_t* pOverlayHandle) override {
    if (!key || !name || !pOverlayHandle) return vr::VROverlayError_InvalidParameter;
    Writer w;
    w.str(key);
    w.str(name);
    return keyed(OpCreate, w, pOverlayHandle);
  }

  vr::EVROverlayError DestroyOverlay(vr::VROverlayHandle_t h) override { return plain(OpDestroy, handleArg(h)); }

  vr::EVROverlayError SetOverlayFlag(vr::VROverlayHandle_t h, vr::VROverlayFlags flag, bool enabled) override {
    Writer w = handleArg(h);
    w.u32(static_cast<uint32_t>(flag));
    w.u8(enabled ? 1 : 0);
    return plain(OpSetFlag, w);
  }

  // *pFlags is written only on success. GetOverlayFlag relies on the error code returned here to
  // decide whether the bits mean anything.
  vr::EVROverlayError GetOverlayFlags(vr::VROverlayHandle_t h, uint32_t* pFlags) override {
    if (!pFlags) return vr::VROverlayError_InvalidParameter;
    std::string reply;
    if (!call(OpGetFlags, handleArg(h), reply)) return kNoAnswer;
    Reader r(reply.data(), reply.size());
    uint32_t e = r.u32();
    uint32_t flags = r.u32();
    if (!r.done()) return kNoAnswer;
    if (e == vr::VROverlayError_None) *pFlags = flags;
    return static_cast<vr::EVROverlayError>(e);
  }

  // Fetches the whole flag word and tests the wanted bits, so flag is used as a mask: with flags
  // 0b1010, a flag of 0b0010 gives true and 0b0100 gives false. On an error *pbEnabled is left
  // alone.
  vr::EVROverlayError GetOverlayFlag(vr::VROverlayHandle_t h, vr::VROverlayFlags flag, bool* pbEnabled) override {
    if (!pbEnabled) return vr::VROverlayError_InvalidParameter;
    uint32_t flags = 0;
    vr::EVROverlayError e = GetOverlayFlags(h, &flags);
    if (e == vr::VROverlayError_None) *pbEnabled = (flags & static_cast<uint32_t>(flag)) != 0;
    return e;
  }

  vr::EVROverlayError SetOverlayWidthInMeters(vr::VROverlayHandle_t h, float metres) override {
    Writer w = handleArg(h);
    w.f32(metres);
    return plain(OpSetWidth, w);
  }

  vr::EVROverlayError GetOverlayWidthInMeters(vr::VROverlayHandle_t h, float* pfWidthInMeters) override {
    if (!pfWidthInMeters) return vr::VROverlayError_InvalidParameter;
    std::string reply;
    if (!call(OpGetWidth, handleArg(h), reply)) return kNoAnswer;
    Reader r(reply.data(), reply.size());
    uint32_t e = r.u32();
    float metres = r.f32();
    if (!r.done()) return kNoAnswer;
    if (e == vr::VROverlayError_None) *pfWidthInMeters = metres;
    return static_cast<vr::EVROverlayError>(e);
  }

  vr::EVROverlayError SetOverlayTransformAbsolute(vr::VROverlayHandle_t h, vr::ETrackingUniverseOrigin origin,
                                                  const vr::HmdMatrix34_t* m) override {
    if (!m) return vr::VROverlayError_InvalidParameter;
    Writer w = handleArg(h);
    w.u32(static_cast<uint32_t>(origin));
    // Twelve floats, row by row. GetTransformForOverlayCoordinates reads its reply in the same
    // order.
    for (const auto& row : m->m)
      for (float v : row) w.f32(v);
    return plain(OpSetTransform, w);
  }

  vr::EVROverlayError GetTransformForOverlayCoordinates(vr::VROverlayHandle_t h, vr::ETrackingUniverseOrigin origin,
                                                        vr::HmdVector2_t coordinates,
                                                        vr::HmdMatrix34_t* pmatTransform) override {
    if (!pmatTransform) return vr::VROverlayError_InvalidParameter;
    Writer w = handleArg(h);
    w.u32(static_cast<uint32_t>(origin));
    w.f32(coordinates.v[0]);
    w.f32(coordinates.v[1]);
    std::string reply;
    if (!call(OpCoordTransform, w, reply)) return kNoAnswer;
    Reader r(reply.data(), reply.size());
    uint32_t e = r.u32();
    // Filled completely before the reply is checked, then copied out only on success, so the
    // caller never sees a half-read matrix.
    vr::HmdMatrix34_t m;
    for (auto& row : m.m)
      for (float& v : row) v = r.f32();
    if (!r.done()) return kNoAnswer;
    if (e == vr::VROverlayError_None) *pmatTransform = m;
    return static_cast<vr::EVROverlayError>(e);
  }

  // Showing and hiding share OpShow; the byte after the handle is 1 here and 0 in HideOverlay.
  vr::EVROverlayError ShowOverlay(vr::VROverlayHandle_t h) override {
    Writer w = handleArg(h);
    w.u8(1);
    return plain(OpShow, w);
  }

  vr::EVROverlayError HideOverlay(vr::VROverlayHandle_t h) override {
    Writer w = handleArg(h);
    w.u8(0);
    return plain(OpShow, w);
  }

  // A bool has no room for an error, so a missing or unreadable reply counts as not visible.
  bool IsOverlayVisible(vr::VROverlayHandle_t h) override {
    std::string reply;
    if (!call(OpIsVisible, handleArg(h), reply)) return false;
    Reader r(reply.data(), reply.size());
    bool visible = r.u8() != 0;
    return r.done() && visible;
  }

  vr::EVROverlayError GetOverlayMouseScale(vr::VROverlayHandle_t h, vr::HmdVector2_t* pvecMouseScale) override {
    if (!pvecMouseScale) return vr::VROverlayError_InvalidParameter;
    std::string reply;
    if (!call(OpGetMouseScale, handleArg(h), reply)) return kNoAnswer;
    Reader r(reply.data(), reply.size());
    uint32_t e = r.u32();
    float mw = r.f32(), mh = r.f32();
    if (!r.done()) return kNoAnswer;
    if (e == vr::VROverlayError_None) *pvecMouseScale = {{mw, mh}};
    return static_cast<vr::EVROverlayError>(e);
  }

  vr::EVROverlayError SetOverlayMouseScale(vr::VROverlayHandle_t h, const vr::HmdVector2_t* pvecMouseScale) override {
    if (!pvecMouseScale) return vr::VROverlayError_InvalidParameter;
    Writer w = handleArg(h);
    w.f32(pvecMouseScale->v[0]);
    w.f32(pvecMouseScale->v[1]);
    return plain(OpSetMouseScale, w);
  }

  // An OpenGL texture is a name that means something only in the application's context, so its
  // pixels are read here and sent by submitPixels. For other types the handle value itself is
  // sent, with the type and colour space.
  vr::EVROverlayError SetOverlayTexture(vr::VROverlayHandle_t h, const vr::Texture_t* pTexture) override {
    if (!pTexture) return vr::VROverlayError_InvalidParameter;
    if (pTexture->eType == vr::TextureType_OpenGL) {
      std::vector<uint8_t> rgba;
      uint32_t tw = 0, th = 0;
      std::string why;
      // For OpenGL the handle field holds the texture's number and not an address, hence the cast
      // through an integer to 32 bits. The read-back needs the context to be current in the
      // calling thread.
      if (!readGlTexture(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pTexture->handle)), rgba, tw, th, why)) {
        // The error is returned on each failing call, but an application that submits every frame
        // adds the same line to the log just once per connection. The reason can contain the
        // texture's number, so another texture may add a line of its own.
        noteOnce("IVROverlay::SetOverlayTexture: " + why);
        return vr::VROverlayError_InvalidTexture;
      }
      return submitPixels(h, rgba, tw, th, pTexture->eColorSpace);
    }
    uint64_t texture = reinterpret_cast<uintptr_t>(pTexture->handle);
    // The drawn pixels reach the buffer that vrsim reads only through this copy (the sim's GPU
    // backend keeps them in a renderbuffer until asked).
    if (pTexture->eType == vr::TextureType_SharedTextureHandle) readBackImport(texture);
    Writer w = handleArg(h);
    w.u64(texture);
    w.i32(static_cast<int32_t>(pTexture->eType));
    w.i32(static_cast<int32_t>(pTexture->eColorSpace));
    return plain(OpSetTexture, w);
  }

  // Both sizes are stored once the reply has been read cleanly, whatever error code came with
  // them, so callers should check the returned code before using them. Without a usable reply they
  // keep their old values.
  vr::EVROverlayError GetOverlayTextureSize(vr::VROverlayHandle_t h, uint32_t* pWidth, uint32_t* pHeight) override {
    if (!pWidth || !pHeight) return vr::VROverlayError_InvalidParameter;
    std::string reply;
    if (!call(OpGetTextureSize, handleArg(h), reply)) return kNoAnswer;
    Reader r(reply.data(), reply.size());
    uint32_t e = r.u32();
    uint32_t tw = r.u32(), th = r.u32();
    if (!r.done()) return kNoAnswer;
    *pWidth = tw;
    *pHeight = th;
    return static_cast<vr::EVROverlayError>(e);
  }

  bool IsDashboardVisible() override {
    {
      // The enclosing block ends the page access before the request below is made. The page is
      // used only if it exists and dashboardFromPage returns true; otherwise visible may not have
      // been set, and the runtime is asked instead.
      PageAccess p;
      bool visible;
      if (p.page && dashboardFromPage(*p.page, visible)) return visible;
    }
    std::string reply;
    // With neither a page nor an answer the dashboard counts as hidden.
    if (!call(OpDashboardVisible, Writer{}, reply)) return false;
    Reader r(reply.data(), reply.size());
    bool visible = r.u8() != 0;
    return r.done() && visible;
  }

  const char* GetOverlayErrorNameFromEnum(vr::EVROverlayError error) override { return overlayErrorName(error); }
};

}  // namespace

// The same object is returned each time. It has no data members of its own: what is known about an
// overlay is asked of the runtime by handle.
vr::IVROverlay* overlayInterface() {
  static Overlay o;
  return &o;
}

}  // namespace vrsim

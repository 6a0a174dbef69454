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

// Carries overlay calls to the runtime: a method checks its pointer arguments, packs the rest into
// a request record and blocks in ask() or overlayCall() until a reply or the timeout. The object
// has no data members, and handles are forwarded unchecked for the runtime to judge. Textures take
// two routes: OpenGL ones are read back here and submitted as pixels, others are named by handle.
// The dashboard query tries the shared page before it spends a request.
constexpr vr::EVROverlayError kNoAnswer = vr::VROverlayError_RequestFailed;

// A request whose reply is an error code and an overlay handle.
template <class Request>
vr::EVROverlayError keyed(const Request& q, vr::VROverlayHandle_t* out) {
  // Reset before asking, so that a timeout or an error reply leaves the invalid handle rather than
  // whatever the caller's variable held.
  if (out) *out = vr::k_ulOverlayHandleInvalid;
  typename Request::Reply a;
  if (!ask(q, a)) return kNoAnswer;
  if (out && a.error == vr::VROverlayError_None) *out = a.handle;
  return static_cast<vr::EVROverlayError>(a.error);
}

// Calls from several threads take turns, because call() holds the connection's mutex for the whole
// exchange. One slow reply can therefore delay the others by up to kCallTimeoutMs (200 ms).
struct Overlay : IVROverlayBase {
  vr::EVROverlayError FindOverlay(const char* key, vr::VROverlayHandle_t* pOverlayHandle) override {
    // This check returns before keyed() runs, so with a null key the caller's handle keeps its old
    // value instead of becoming invalid.
    if (!key || !pOverlayHandle) return vr::VROverlayError_InvalidParameter;
    return keyed(FindRequest{key}, pOverlayHandle);
  }

  vr::EVROverlayError CreateOverlay(const char* key, const char* name, vr::VROverlayHandle_t* pOverlayHandle) override {
    if (!key || !name || !pOverlayHandle) return vr::VROverlayError_InvalidParameter;
    return keyed(CreateRequest{key, name}, pOverlayHandle);
  }

  vr::EVROverlayError DestroyOverlay(vr::VROverlayHandle_t h) override { return overlayCall(DestroyRequest{h}); }

  vr::EVROverlayError SetOverlayFlag(vr::VROverlayHandle_t h, vr::VROverlayFlags flag, bool enabled) override {
    return overlayCall(SetFlagRequest{h, static_cast<uint32_t>(flag), uint8_t(enabled ? 1 : 0)});
  }

  vr::EVROverlayError GetOverlayFlags(vr::VROverlayHandle_t h, uint32_t* pFlags) override {
    if (!pFlags) return vr::VROverlayError_InvalidParameter;
    GetFlagsReply a;
    if (!ask(GetFlagsRequest{h}, a)) return kNoAnswer;
    if (a.error == vr::VROverlayError_None) *pFlags = a.flags;
    return static_cast<vr::EVROverlayError>(a.error);
  }

  vr::EVROverlayError GetOverlayFlag(vr::VROverlayHandle_t h, vr::VROverlayFlags flag, bool* pbEnabled) override {
    if (!pbEnabled) return vr::VROverlayError_InvalidParameter;
    uint32_t flags = 0;
    // Fetches the whole flag word with one request and picks the bit out locally. Errors,
    // including RequestFailed, pass through and leave *pbEnabled alone.
    vr::EVROverlayError e = GetOverlayFlags(h, &flags);
    // The flag serves as a bit mask: with flags 6, flag 4 gives 6 & 4 = 4, so true, while flag 1
    // gives 0, so false.
    if (e == vr::VROverlayError_None) *pbEnabled = (flags & static_cast<uint32_t>(flag)) != 0;
    return e;
  }

  vr::EVROverlayError SetOverlayWidthInMeters(vr::VROverlayHandle_t h, float metres) override {
    return overlayCall(SetWidthRequest{h, metres});
  }

  vr::EVROverlayError GetOverlayWidthInMeters(vr::VROverlayHandle_t h, float* pfWidthInMeters) override {
    if (!pfWidthInMeters) return vr::VROverlayError_InvalidParameter;
    GetWidthReply a;
    if (!ask(GetWidthRequest{h}, a)) return kNoAnswer;
    if (a.error == vr::VROverlayError_None) *pfWidthInMeters = a.metres;
    return static_cast<vr::EVROverlayError>(a.error);
  }

  vr::EVROverlayError SetOverlayTransformAbsolute(vr::VROverlayHandle_t h, vr::ETrackingUniverseOrigin origin,
                                                  const vr::HmdMatrix34_t* m) override {
    if (!m) return vr::VROverlayError_InvalidParameter;
    // toWire flattens the matrix row by row, so m[1][3], the y translation, travels as element 7
    // (7 / 4 = 1, 7 % 4 = 3).
    return overlayCall(SetTransformRequest{h, static_cast<uint32_t>(origin), toWire(*m)});
  }

  vr::EVROverlayError GetTransformForOverlayCoordinates(vr::VROverlayHandle_t h, vr::ETrackingUniverseOrigin origin,
                                                        vr::HmdVector2_t coordinates,
                                                        vr::HmdMatrix34_t* pmatTransform) override {
    if (!pmatTransform) return vr::VROverlayError_InvalidParameter;
    CoordTransformReply a;
    if (!ask(CoordTransformRequest{h, static_cast<uint32_t>(origin), coordinates.v[0], coordinates.v[1]}, a))
      return kNoAnswer;
    if (a.error == vr::VROverlayError_None) *pmatTransform = fromWire(a.transform);
    return static_cast<vr::EVROverlayError>(a.error);
  }

  // Show and hide are one operation, told apart by the second field: 1 shows, 0 hides.
  vr::EVROverlayError ShowOverlay(vr::VROverlayHandle_t h) override { return overlayCall(ShowRequest{h, 1}); }

  vr::EVROverlayError HideOverlay(vr::VROverlayHandle_t h) override { return overlayCall(ShowRequest{h, 0}); }

  bool IsOverlayVisible(vr::VROverlayHandle_t h) override {
    IsVisibleReply a;
    // A bool has no room for an error, so a failed call or a malformed reply also reads as not
    // visible.
    return ask(IsVisibleRequest{h}, a) && a.visible;
  }

  vr::EVROverlayError GetOverlayMouseScale(vr::VROverlayHandle_t h, vr::HmdVector2_t* pvecMouseScale) override {
    if (!pvecMouseScale) return vr::VROverlayError_InvalidParameter;
    GetMouseScaleReply a;
    if (!ask(GetMouseScaleRequest{h}, a)) return kNoAnswer;
    if (a.error == vr::VROverlayError_None) *pvecMouseScale = {{a.width, a.height}};
    return static_cast<vr::EVROverlayError>(a.error);
  }

  vr::EVROverlayError SetOverlayMouseScale(vr::VROverlayHandle_t h, const vr::HmdVector2_t* pvecMouseScale) override {
    if (!pvecMouseScale) return vr::VROverlayError_InvalidParameter;
    return overlayCall(SetMouseScaleRequest{h, pvecMouseScale->v[0], pvecMouseScale->v[1]});
  }

  vr::EVROverlayError SetOverlayTexture(vr::VROverlayHandle_t h, const vr::Texture_t* pTexture) override {
    if (!pTexture) return vr::VROverlayError_InvalidParameter;
    if (pTexture->eType == vr::TextureType_OpenGL) {
      std::vector<uint8_t> rgba;
      uint32_t tw = 0, th = 0;
      std::string why;
      // An OpenGL texture name is a 32-bit number carried in the pointer-sized handle, hence the
      // narrowing.
      if (!readGlTexture(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pTexture->handle)), rgba, tw, th, why)) {
        // The same text is logged once per connection, so an application that retries every frame
        // does not flood the log.
        noteOnce("IVROverlay::SetOverlayTexture: " + why);
        return vr::VROverlayError_InvalidTexture;
      }
      // The headset shows an OpenGL texture's bottom row (its first) at the bottom.
      flipRows(rgba, tw, th);
      return submitPixels(h, rgba, tw, th, pTexture->eColorSpace);
    }
    uint64_t texture = reinterpret_cast<uintptr_t>(pTexture->handle);
    // The drawn pixels reach the buffer that vrsim reads only through this copy (the sim's GPU
    // backend keeps them in a renderbuffer until asked).
    if (pTexture->eType == vr::TextureType_SharedTextureHandle) readBackImport(texture);
    // Must stay after the copy above: once this request is out, vrsim may read the buffer. Only
    // the handle, type and colour space are sent, not the pixels.
    return overlayCall(SetTextureRequest{h, texture, static_cast<int32_t>(pTexture->eType),
                                   static_cast<int32_t>(pTexture->eColorSpace)});
  }

  vr::EVROverlayError GetOverlayTextureSize(vr::VROverlayHandle_t h, uint32_t* pWidth, uint32_t* pHeight) override {
    if (!pWidth || !pHeight) return vr::VROverlayError_InvalidParameter;
    GetTextureSizeReply a;
    if (!ask(GetTextureSizeRequest{h}, a)) return kNoAnswer;
    *pWidth = a.width;
    *pHeight = a.height;
    return static_cast<vr::EVROverlayError>(a.error);
  }

  bool IsDashboardVisible() override {
    {
      // The inner block ends this record's life before ask() below. It holds the connection's
      // mutex, which call() locks again, so keeping it longer would deadlock.
      PageAccess p;
      bool visible;
      // The value in visible counts only when dashboardFromPage returns true; otherwise the socket
      // request decides.
      if (p.page && dashboardFromPage(*p.page, visible)) return visible;
    }
    DashboardVisibleReply a;
    // If PageAccess has just found the runtime gone, the socket is already closed, so this fails
    // without waiting and reports false.
    return ask(DashboardVisibleRequest{}, a) && a.visible;
  }

  const char* GetOverlayErrorNameFromEnum(vr::EVROverlayError error) override { return overlayErrorName(error); }
};

}  // namespace

// The object is built on the first call, which C++ makes thread-safe for a local static. Callers
// share it and must not delete it.
vr::IVROverlay* overlayInterface() {
  static Overlay o;
  return &o;
}

}  // namespace vrsim

// The overlay methods that only the SDK's header declares and vrsim simulates: raw pixels,
// texture bounds, the input method and the overlay's own event queue (mouse events).
#include "interface_bases.h"

#include "client.h"
#include "pixels.h"

namespace vrsim::sdk_IVROverlay {

// One, three or four bytes a pixel (grey, RGB, RGBA), rows in the order given.
vr::EVROverlayError SetOverlayRaw(vr::VROverlayHandle_t ulOverlayHandle, void* pvBuffer, uint32_t unWidth,
                                  uint32_t unHeight, uint32_t unBytesPerPixel) {
  // The side limit equals the one in submitPixels, so an oversized image is refused before the
  // RGBA copy is allocated.
  if (!pvBuffer || unWidth < 1 || unHeight < 1 || unWidth > 16384 || unHeight > 16384 ||
      (unBytesPerPixel != 1 && unBytesPerPixel != 3 && unBytesPerPixel != 4))
    return vr::VROverlayError_InvalidParameter;
  const auto* in = static_cast<const uint8_t*>(pvBuffer);
  size_t pixels = static_cast<size_t>(unWidth) * unHeight;
  std::vector<uint8_t> rgba(pixels * 4);
  for (size_t i = 0; i < pixels; i++) {
    // The source is read as tightly packed, with no padding between rows: in an RGB image 10
    // pixels wide, the second row starts at byte 30.
    const uint8_t* p = in + i * unBytesPerPixel;
    uint8_t* q = &rgba[i * 4];
    q[0] = p[0];
    // Grey repeats its one byte in all three colours, so 80 becomes 80, 80, 80, 255. Only
    // four-byte input brings its own alpha; the others become opaque.
    q[1] = unBytesPerPixel == 1 ? p[0] : p[1];
    q[2] = unBytesPerPixel == 1 ? p[0] : p[2];
    q[3] = unBytesPerPixel == 4 ? p[3] : 255;
  }
  return submitPixels(ulOverlayHandle, rgba, unWidth, unHeight, vr::ColorSpace_Auto);
}

vr::EVROverlayError SetOverlayTextureBounds(vr::VROverlayHandle_t ulOverlayHandle,
                                            const vr::VRTextureBounds_t* pOverlayTextureBounds) {
  if (!pOverlayTextureBounds) return vr::VROverlayError_InvalidParameter;
  const vr::VRTextureBounds_t& b = *pOverlayTextureBounds;
  return overlayCall(SetBoundsRequest{ulOverlayHandle, b.uMin, b.vMin, b.uMax, b.vMax});
}

vr::EVROverlayError SetOverlayInputMethod(vr::VROverlayHandle_t ulOverlayHandle, vr::VROverlayInputMethod eInputMethod) {
  return overlayCall(SetInputMethodRequest{ulOverlayHandle, static_cast<uint32_t>(eInputMethod)});
}

bool PollNextOverlayEvent(vr::VROverlayHandle_t ulOverlayHandle, vr::VREvent_t* pEvent, uint32_t uncbVREvent) {
  // The SDK refuses a record of another size: its layout would not match.
  if (!pEvent || uncbVREvent != sizeof(vr::VREvent_t)) return false;
  PollOverlayEventReply a;
  return ask(PollOverlayEventRequest{ulOverlayHandle}, a) && eventFromWire(a.event, *pEvent);
}

// The dashboard overlay KEY and its thumbnail, "KEY.thumbnail".
vr::EVROverlayError CreateDashboardOverlay(const char* pchOverlayKey, const char* pchOverlayFriendlyName,
                                           vr::VROverlayHandle_t* pMainHandle, vr::VROverlayHandle_t* pThumbnailHandle) {
  if (!pchOverlayKey || !pchOverlayFriendlyName || !pMainHandle || !pThumbnailHandle)
    return vr::VROverlayError_InvalidParameter;
  *pMainHandle = *pThumbnailHandle = vr::k_ulOverlayHandleInvalid;
  CreateDashboardReply a;
  if (!ask(CreateDashboardRequest{pchOverlayKey, pchOverlayFriendlyName}, a)) return vr::VROverlayError_RequestFailed;
  if (a.error == vr::VROverlayError_None) {
    *pMainHandle = a.main;
    *pThumbnailHandle = a.thumbnail;
  }
  return static_cast<vr::EVROverlayError>(a.error);
}

void ShowDashboard(const char* pchOverlayToShow) {
  ShowDashboardReply a;
  ask(ShowDashboardRequest{pchOverlayToShow ? pchOverlayToShow : ""}, a);
}

}  // namespace vrsim::sdk_IVROverlay

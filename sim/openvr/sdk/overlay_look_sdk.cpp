// More overlay methods that only the SDK's header declares and vrsim simulates: an overlay's key
// and name, its tint, alpha and sort order, a transform relative to a tracked device, its picture
// from a PNG file, and the virtual keyboard.
#include <cstring>
#include <initializer_list>

#include "app_path.h"
#include "client.h"
#include "interface_bases.h"

namespace vrsim::sdk_IVROverlay {
namespace {

// A string of the overlay's into the caller's buffer: the size it needs, terminator included (0
// on an error); ArrayTooSmall with as much as fits when the buffer is short.
uint32_t copyOut(const std::string& value, vr::EVROverlayError e, char* out, uint32_t size, vr::EVROverlayError* pError) {
  if (out && size) out[0] = '\0';
  if (e == vr::VROverlayError_None && (!out || size < value.size() + 1)) e = vr::VROverlayError_ArrayTooSmall;
  if (out && size) {
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
  }
  if (pError) *pError = e;
  return e == vr::VROverlayError_None || e == vr::VROverlayError_ArrayTooSmall ? uint32_t(value.size() + 1) : 0;
}

// The overlay's tint (into all three of `colour`, or none), alpha and sort order, each output that
// is given written, zero on an error.
// The overlay's key or name (`which`) into the caller's buffer, as copyOut.
uint32_t keyOrName(vr::VROverlayHandle_t h, std::string OverlayKeyReply::*which, char* out, uint32_t size,
                   vr::EVROverlayError* pError) {
  OverlayKeyReply a;
  bool ok = ask(OverlayKeyRequest{h}, a);
  return copyOut(a.*which, ok ? static_cast<vr::EVROverlayError>(a.error) : vr::VROverlayError_RequestFailed, out, size,
                 pError);
}

vr::EVROverlayError look(vr::VROverlayHandle_t h, std::initializer_list<float*> colour, float* alpha, uint32_t* order) {
  for (float* c : colour)
    if (!c) return vr::VROverlayError_InvalidParameter;
  GetLookReply a;
  vr::EVROverlayError e = ask(GetLookRequest{h}, a) ? static_cast<vr::EVROverlayError>(a.error)
                                                    : vr::VROverlayError_RequestFailed;
  if (e != vr::VROverlayError_None) a = {};
  const float values[3] = {a.red, a.green, a.blue};
  size_t i = 0;
  for (float* c : colour) *c = values[i++];
  if (alpha) *alpha = a.alpha;
  if (order) *order = a.order;
  return e;
}

}  // namespace

uint32_t GetOverlayKey(vr::VROverlayHandle_t ulOverlayHandle, char* pchValue, uint32_t unBufferSize,
                       vr::EVROverlayError* pError) {
  return keyOrName(ulOverlayHandle, &OverlayKeyReply::key, pchValue, unBufferSize, pError);
}

uint32_t GetOverlayName(vr::VROverlayHandle_t ulOverlayHandle, char* pchValue, uint32_t unBufferSize,
                        vr::EVROverlayError* pError) {
  return keyOrName(ulOverlayHandle, &OverlayKeyReply::name, pchValue, unBufferSize, pError);
}

vr::EVROverlayError SetOverlayColor(vr::VROverlayHandle_t ulOverlayHandle, float fRed, float fGreen, float fBlue) {
  return overlayCall(SetColourRequest{ulOverlayHandle, fRed, fGreen, fBlue});
}

vr::EVROverlayError GetOverlayColor(vr::VROverlayHandle_t ulOverlayHandle, float* pfRed, float* pfGreen, float* pfBlue) {
  return look(ulOverlayHandle, {pfRed, pfGreen, pfBlue}, nullptr, nullptr);
}

vr::EVROverlayError SetOverlayAlpha(vr::VROverlayHandle_t ulOverlayHandle, float fAlpha) {
  return overlayCall(SetAlphaRequest{ulOverlayHandle, fAlpha});
}

vr::EVROverlayError GetOverlayAlpha(vr::VROverlayHandle_t ulOverlayHandle, float* pfAlpha) {
  return pfAlpha ? look(ulOverlayHandle, {}, pfAlpha, nullptr) : vr::VROverlayError_InvalidParameter;
}

vr::EVROverlayError SetOverlaySortOrder(vr::VROverlayHandle_t ulOverlayHandle, uint32_t unSortOrder) {
  return overlayCall(SetSortOrderRequest{ulOverlayHandle, unSortOrder});
}

vr::EVROverlayError GetOverlaySortOrder(vr::VROverlayHandle_t ulOverlayHandle, uint32_t* punSortOrder) {
  return punSortOrder ? look(ulOverlayHandle, {}, nullptr, punSortOrder) : vr::VROverlayError_InvalidParameter;
}

vr::EVROverlayError SetOverlayTransformTrackedDeviceRelative(vr::VROverlayHandle_t ulOverlayHandle,
                                                             vr::TrackedDeviceIndex_t unTrackedDevice,
                                                             const vr::HmdMatrix34_t* pmatTrackedDeviceToOverlayTransform) {
  if (!pmatTrackedDeviceToOverlayTransform) return vr::VROverlayError_InvalidParameter;
  return overlayCall(SetDeviceTransformRequest{ulOverlayHandle, unTrackedDevice, toWire(*pmatTrackedDeviceToOverlayTransform)});
}

vr::EVROverlayError SetOverlayFromFile(vr::VROverlayHandle_t ulOverlayHandle, const char* pchFilePath) {
  if (!pchFilePath || !*pchFilePath) return vr::VROverlayError_InvalidParameter;
  std::string path = applicationPath(pchFilePath);
  if (path.empty()) return vr::VROverlayError_UnableToLoadFile;
  return overlayCall(FromFileRequest{ulOverlayHandle, path});
}

vr::EVROverlayError ShowKeyboardForOverlay(vr::VROverlayHandle_t ulOverlayHandle, vr::EGamepadTextInputMode eInputMode,
                                           vr::EGamepadTextInputLineMode eLineInputMode, uint32_t unFlags,
                                           const char* pchDescription, uint32_t unCharMax, const char* pchExistingText,
                                           uint64_t uUserValue) {
  return overlayCall(ShowKeyboardRequest{ulOverlayHandle, uint32_t(eInputMode), uint32_t(eLineInputMode), unFlags,
                                         pchDescription ? pchDescription : "", unCharMax,
                                         pchExistingText ? pchExistingText : "", uUserValue});
}

vr::EVROverlayError ShowKeyboard(vr::EGamepadTextInputMode eInputMode, vr::EGamepadTextInputLineMode eLineInputMode,
                                 uint32_t unFlags, const char* pchDescription, uint32_t unCharMax,
                                 const char* pchExistingText, uint64_t uUserValue) {
  return ShowKeyboardForOverlay(vr::k_ulOverlayHandleInvalid, eInputMode, eLineInputMode, unFlags, pchDescription,
                                unCharMax, pchExistingText, uUserValue);
}

// The text typed so far (as much as fits); the bytes written, terminator included.
uint32_t GetKeyboardText(char* pchText, uint32_t cchText) {
  if (!pchText || cchText == 0) return 0;
  KeyboardTextReply a;
  if (!ask(KeyboardTextRequest{}, a)) a.text.clear();
  size_t n = std::min<size_t>(a.text.size(), cchText - 1);
  std::memcpy(pchText, a.text.data(), n);
  pchText[n] = '\0';
  return uint32_t(n + 1);
}

void HideKeyboard() {
  HideKeyboardReply a;
  ask(HideKeyboardRequest{}, a);
}

}  // namespace vrsim::sdk_IVROverlay

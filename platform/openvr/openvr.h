// The OpenVR API as the daemons call it: types, constants and interfaces, declared by this project
// from the API's published facts. The device build uses the SDK's own header in its place, so
// everything here keeps the SDK's names, layouts and values.
#pragma once

#include <cstdint>

namespace vr {

struct HmdMatrix34_t {
  float m[3][4];
};

struct HmdVector2_t {
  float v[2];
};

typedef uint64_t VROverlayHandle_t;
static const VROverlayHandle_t k_ulOverlayHandleInvalid = 0;

enum ETrackingUniverseOrigin {
  TrackingUniverseSeated = 0,
  TrackingUniverseStanding = 1,
  TrackingUniverseRawAndUncalibrated = 2,
};

enum EVROverlayError {
  VROverlayError_None = 0,
  VROverlayError_UnknownOverlay = 10,
  VROverlayError_InvalidHandle = 11,
};

class IVROverlay {
 public:
  virtual EVROverlayError FindOverlay(const char* pchOverlayKey, VROverlayHandle_t* pOverlayHandle) = 0;
  virtual bool IsOverlayVisible(VROverlayHandle_t ulOverlayHandle) = 0;
  virtual EVROverlayError GetOverlayMouseScale(VROverlayHandle_t ulOverlayHandle, HmdVector2_t* pvecMouseScale) = 0;
  virtual EVROverlayError GetTransformForOverlayCoordinates(VROverlayHandle_t ulOverlayHandle,
                                                            ETrackingUniverseOrigin eTrackingOrigin,
                                                            HmdVector2_t coordinatesInOverlay,
                                                            HmdMatrix34_t* pmatTransform) = 0;
};

}  // namespace vr

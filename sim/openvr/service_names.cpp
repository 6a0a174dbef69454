/*
 * Turns numeric error codes into the enum names of three OpenVR interfaces by searching constant
 * tables. Each exported function hands its own table and its own fallback name to one shared
 * search, so the same number can give different names: 100 means an existing key among the
 * application errors but a failed operation among the camera errors. The names are string
 * literals, so a returned pointer stays valid for the whole run and must not be freed. No call
 * depends on an earlier one.
 */
#include "service_names.h"

#include <cstddef>

namespace vrsim {
namespace {

struct Named {
  uint32_t code;
  const char* name;
};

// N is deduced from the table itself, so an entry can be added without keeping a count in step.
template <size_t N>
const char* nameOf(const Named (&table)[N], uint32_t code, const char* unknown) {
  // The codes have gaps, so the entry's position cannot serve as its code; a duplicate code would
  // give the earlier name.
  for (const Named& n : table)
    if (n.code == code) return n.name;
  // Application code 116 lies between 115 and 200, matches no entry and ends here, so callers get
  // a printable name instead of null.
  return unknown;
}

// The codes as the API numbers them (EVRSettingsError, EVRApplicationError, EVRTrackedCameraError).
const Named kSettingsErrors[] = {
    {0, "VRSettingsError_None"},           {1, "VRSettingsError_IPCFailed"},
    {2, "VRSettingsError_WriteFailed"},    {3, "VRSettingsError_ReadFailed"},
    {4, "VRSettingsError_JsonParseFailed"}, {5, "VRSettingsError_UnsetSettingHasNoDefault"},
    {6, "VRSettingsError_AccessDenied"},
};

const Named kApplicationErrors[] = {
    {0, "VRApplicationError_None"},
    {100, "VRApplicationError_AppKeyAlreadyExists"},
    {101, "VRApplicationError_NoManifest"},
    {102, "VRApplicationError_NoApplication"},
    {103, "VRApplicationError_InvalidIndex"},
    {104, "VRApplicationError_UnknownApplication"},
    {105, "VRApplicationError_IPCFailed"},
    {106, "VRApplicationError_ApplicationAlreadyRunning"},
    {107, "VRApplicationError_InvalidManifest"},
    {108, "VRApplicationError_InvalidApplication"},
    {109, "VRApplicationError_LaunchFailed"},
    {110, "VRApplicationError_ApplicationAlreadyStarting"},
    {111, "VRApplicationError_LaunchInProgress"},
    {112, "VRApplicationError_OldApplicationQuitting"},
    {113, "VRApplicationError_TransitionAborted"},
    {114, "VRApplicationError_IsTemplate"},
    {115, "VRApplicationError_SteamVRIsExiting"},
    {200, "VRApplicationError_BufferTooSmall"},
    {201, "VRApplicationError_PropertyNotSet"},
    {202, "VRApplicationError_UnknownProperty"},
    {203, "VRApplicationError_InvalidParameter"},
    {300, "VRApplicationError_NotImplemented"},
};

const Named kCameraErrors[] = {
    {0, "VRTrackedCameraError_None"},
    {100, "VRTrackedCameraError_OperationFailed"},
    {101, "VRTrackedCameraError_InvalidHandle"},
    {102, "VRTrackedCameraError_InvalidFrameHeaderVersion"},
    {103, "VRTrackedCameraError_OutOfHandles"},
    {104, "VRTrackedCameraError_IPCFailure"},
    {105, "VRTrackedCameraError_NotSupportedForThisDevice"},
    {106, "VRTrackedCameraError_SharedMemoryFailure"},
    {107, "VRTrackedCameraError_FrameBufferingFailure"},
    {108, "VRTrackedCameraError_StreamSetupFailure"},
    {109, "VRTrackedCameraError_InvalidGLTextureId"},
    {110, "VRTrackedCameraError_InvalidSharedTextureHandle"},
    {111, "VRTrackedCameraError_FailedToGetGLTextureId"},
    {112, "VRTrackedCameraError_SharedTextureFailure"},
    {113, "VRTrackedCameraError_NoFrameAvailable"},
    {114, "VRTrackedCameraError_InvalidArgument"},
    {115, "VRTrackedCameraError_InvalidFrameBufferSize"},
};

}  // namespace

const char* settingsErrorName(uint32_t error) { return nameOf(kSettingsErrors, error, "VRSettingsError_Unknown"); }

const char* applicationErrorName(uint32_t error) {
  return nameOf(kApplicationErrors, error, "VRApplicationError_Unknown");
}

const char* cameraErrorName(uint32_t error) { return nameOf(kCameraErrors, error, "VRTrackedCameraError_Unknown"); }

}  // namespace vrsim

/*
 * Translates between numeric OpenVR codes and their names, using one constant table each for
 * overlay errors, init errors and event types. Going from code to text, a lookup by code picks the
 * row and each public function supplies its own fallback for a code without one. Going from text
 * to code, which exists for the two error tables only, a shared parser accepts a number, a full
 * name or a name without its prefix. The tables are never modified, so no call depends on an
 * earlier one, and the returned strings last as long as the library stays loaded.
 */
#include "names.h"

#include <openvr.h>

#include <cstdlib>
#include <cstring>

namespace vrsim {
namespace {

// One table row. The name must be spelled exactly like the enumerator, because parseNamed compares
// against it as well as the lookups returning it.
struct Named {
  uint32_t code;
  const char* name;
  const char* description;  // init errors only
};

// The description is null throughout this table, since only initErrorDescription reads that field.
// A code missing here is reported as "VROverlayError_Unknown" and cannot be parsed by name, though
// its number is still accepted.
const Named kOverlayErrors[] = {
    {vr::VROverlayError_None, "VROverlayError_None", nullptr},
    {vr::VROverlayError_UnknownOverlay, "VROverlayError_UnknownOverlay", nullptr},
    {vr::VROverlayError_InvalidHandle, "VROverlayError_InvalidHandle", nullptr},
    {vr::VROverlayError_PermissionDenied, "VROverlayError_PermissionDenied", nullptr},
    {vr::VROverlayError_OverlayLimitExceeded, "VROverlayError_OverlayLimitExceeded", nullptr},
    {vr::VROverlayError_WrongVisibilityType, "VROverlayError_WrongVisibilityType", nullptr},
    {vr::VROverlayError_KeyTooLong, "VROverlayError_KeyTooLong", nullptr},
    {vr::VROverlayError_NameTooLong, "VROverlayError_NameTooLong", nullptr},
    {vr::VROverlayError_KeyInUse, "VROverlayError_KeyInUse", nullptr},
    {vr::VROverlayError_WrongTransformType, "VROverlayError_WrongTransformType", nullptr},
    {vr::VROverlayError_InvalidTrackedDevice, "VROverlayError_InvalidTrackedDevice", nullptr},
    {vr::VROverlayError_InvalidParameter, "VROverlayError_InvalidParameter", nullptr},
    {vr::VROverlayError_ThumbnailCantBeDestroyed, "VROverlayError_ThumbnailCantBeDestroyed", nullptr},
    {vr::VROverlayError_ArrayTooSmall, "VROverlayError_ArrayTooSmall", nullptr},
    {vr::VROverlayError_RequestFailed, "VROverlayError_RequestFailed", nullptr},
    {vr::VROverlayError_InvalidTexture, "VROverlayError_InvalidTexture", nullptr},
    {vr::VROverlayError_UnableToLoadFile, "VROverlayError_UnableToLoadFile", nullptr},
    {vr::VROverlayError_KeyboardAlreadyInUse, "VROverlayError_KeyboardAlreadyInUse", nullptr},
    {vr::VROverlayError_NoNeighbor, "VROverlayError_NoNeighbor", nullptr},
    {vr::VROverlayError_TooManyMaskPrimitives, "VROverlayError_TooManyMaskPrimitives", nullptr},
    {vr::VROverlayError_BadMaskPrimitive, "VROverlayError_BadMaskPrimitive", nullptr},
    {vr::VROverlayError_TextureAlreadyLocked, "VROverlayError_TextureAlreadyLocked", nullptr},
    {vr::VROverlayError_TextureLockCapacityReached, "VROverlayError_TextureLockCapacityReached", nullptr},
    {vr::VROverlayError_TextureNotLocked, "VROverlayError_TextureNotLocked", nullptr},
};

// Each row needs a description, because initErrorDescription returns the field as it stands and a
// null would reach its caller. The number in parentheses is plain text and not derived from the
// enumerator, so a new row must have it written to match, as 301 does for
// VRInitError_IPC_ConnectFailed.
const Named kInitErrors[] = {
    {vr::VRInitError_None, "VRInitError_None", "No Error (0)"},
    {vr::VRInitError_Unknown, "VRInitError_Unknown", "Unknown Error (1)"},
    {vr::VRInitError_Init_InstallationNotFound, "VRInitError_Init_InstallationNotFound",
     "Installation Not Found (100)"},
    {vr::VRInitError_Init_InstallationCorrupt, "VRInitError_Init_InstallationCorrupt", "Installation Corrupt (101)"},
    {vr::VRInitError_Init_VRClientDLLNotFound, "VRInitError_Init_VRClientDLLNotFound",
     "vrclient Shared Lib Not Found (102)"},
    {vr::VRInitError_Init_FileNotFound, "VRInitError_Init_FileNotFound", "File Not Found (103)"},
    {vr::VRInitError_Init_FactoryNotFound, "VRInitError_Init_FactoryNotFound", "Factory Function Not Found (104)"},
    {vr::VRInitError_Init_InterfaceNotFound, "VRInitError_Init_InterfaceNotFound", "Interface Not Found (105)"},
    {vr::VRInitError_Init_InvalidInterface, "VRInitError_Init_InvalidInterface", "Invalid Interface (106)"},
    {vr::VRInitError_Init_UserConfigDirectoryInvalid, "VRInitError_Init_UserConfigDirectoryInvalid",
     "User Config Directory Invalid (107)"},
    {vr::VRInitError_Init_HmdNotFound, "VRInitError_Init_HmdNotFound", "Hmd Not Found (108)"},
    {vr::VRInitError_Init_NotInitialized, "VRInitError_Init_NotInitialized", "Not Initialized (109)"},
    {vr::VRInitError_Init_PathRegistryNotFound, "VRInitError_Init_PathRegistryNotFound",
     "Installation path could not be located (110)"},
    {vr::VRInitError_Init_NoConfigPath, "VRInitError_Init_NoConfigPath", "Config path could not be located (111)"},
    {vr::VRInitError_Init_NoLogPath, "VRInitError_Init_NoLogPath", "Log path could not be located (112)"},
    {vr::VRInitError_Init_PathRegistryNotWritable, "VRInitError_Init_PathRegistryNotWritable",
     "Unable to write path registry (113)"},
    {vr::VRInitError_Init_AppInfoInitFailed, "VRInitError_Init_AppInfoInitFailed",
     "App info manager init failed (114)"},
    {vr::VRInitError_Init_Retry, "VRInitError_Init_Retry", "Internal Retry (115)"},
    {vr::VRInitError_Init_InitCanceledByUser, "VRInitError_Init_InitCanceledByUser", "User Canceled Init (116)"},
    {vr::VRInitError_Init_AnotherAppLaunching, "VRInitError_Init_AnotherAppLaunching",
     "Another app was already launching (117)"},
    {vr::VRInitError_Init_SettingsInitFailed, "VRInitError_Init_SettingsInitFailed",
     "Settings manager init failed (118)"},
    {vr::VRInitError_Init_ShuttingDown, "VRInitError_Init_ShuttingDown", "VR system shutting down (119)"},
    {vr::VRInitError_Init_TooManyObjects, "VRInitError_Init_TooManyObjects",
     "Too many tracked objects (120)"},
    {vr::VRInitError_Init_NoServerForBackgroundApp, "VRInitError_Init_NoServerForBackgroundApp",
     "Not starting vrserver for background app (121)"},
    {vr::VRInitError_Init_NotSupportedWithCompositor, "VRInitError_Init_NotSupportedWithCompositor",
     "The requested interface is incompatible with the compositor (122)"},
    {vr::VRInitError_Init_NotAvailableToUtilityApps, "VRInitError_Init_NotAvailableToUtilityApps",
     "This interface is not available to utility applications (123)"},
    {vr::VRInitError_Init_Internal, "VRInitError_Init_Internal", "vrserver internal error (124)"},
    {vr::VRInitError_Init_InvalidApplicationType, "VRInitError_Init_InvalidApplicationType",
     "Invalid application type (130)"},
    {vr::VRInitError_Driver_Failed, "VRInitError_Driver_Failed", "Driver Failed (200)"},
    {vr::VRInitError_Driver_Unknown, "VRInitError_Driver_Unknown", "Driver Not Known (201)"},
    {vr::VRInitError_Driver_HmdUnknown, "VRInitError_Driver_HmdUnknown", "HMD Not Known (202)"},
    {vr::VRInitError_Driver_NotLoaded, "VRInitError_Driver_NotLoaded", "Driver Not Loaded (203)"},
    {vr::VRInitError_Driver_RuntimeOutOfDate, "VRInitError_Driver_RuntimeOutOfDate",
     "The runtime is out of date (204)"},
    {vr::VRInitError_Driver_HmdInUse, "VRInitError_Driver_HmdInUse", "HMD already in use by another application (205)"},
    {vr::VRInitError_IPC_ServerInitFailed, "VRInitError_IPC_ServerInitFailed", "VR Server Init Failed (300)"},
    {vr::VRInitError_IPC_ConnectFailed, "VRInitError_IPC_ConnectFailed", "Connect to VR Server Failed (301)"},
    {vr::VRInitError_IPC_SharedStateInitFailed, "VRInitError_IPC_SharedStateInitFailed",
     "Shared IPC State Init Failed (302)"},
    {vr::VRInitError_IPC_CompositorInitFailed, "VRInitError_IPC_CompositorInitFailed",
     "Shared IPC Compositor Init Failed (303)"},
    {vr::VRInitError_IPC_MutexInitFailed, "VRInitError_IPC_MutexInitFailed", "Shared IPC Mutex Init Failed (304)"},
    {vr::VRInitError_IPC_Failed, "VRInitError_IPC_Failed", "Shared IPC Failed (305)"},
    {vr::VRInitError_IPC_CompositorConnectFailed, "VRInitError_IPC_CompositorConnectFailed",
     "Shared IPC Compositor Connect Failed (306)"},
    {vr::VRInitError_IPC_CompositorInvalidConnectResponse, "VRInitError_IPC_CompositorInvalidConnectResponse",
     "Shared IPC Compositor Invalid Connect Response (307)"},
    {vr::VRInitError_IPC_ConnectFailedAfterMultipleAttempts, "VRInitError_IPC_ConnectFailedAfterMultipleAttempts",
     "Shared IPC Connect Failed After Multiple Attempts (308)"},
    {vr::VRInitError_Compositor_Failed, "VRInitError_Compositor_Failed", "Compositor failed to initialize (400)"},
};

// Used for naming only; there is no parser for event types. An event without a row here is shown
// as "VREvent_Unknown", which loses its number.
const Named kEventTypes[] = {
    {vr::VREvent_None, "VREvent_None", nullptr},
    {vr::VREvent_TrackedDeviceActivated, "VREvent_TrackedDeviceActivated", nullptr},
    {vr::VREvent_TrackedDeviceDeactivated, "VREvent_TrackedDeviceDeactivated", nullptr},
    {vr::VREvent_TrackedDeviceUpdated, "VREvent_TrackedDeviceUpdated", nullptr},
    {vr::VREvent_ButtonPress, "VREvent_ButtonPress", nullptr},
    {vr::VREvent_ButtonUnpress, "VREvent_ButtonUnpress", nullptr},
    {vr::VREvent_ButtonTouch, "VREvent_ButtonTouch", nullptr},
    {vr::VREvent_ButtonUntouch, "VREvent_ButtonUntouch", nullptr},
    {vr::VREvent_OverlayShown, "VREvent_OverlayShown", nullptr},
    {vr::VREvent_OverlayHidden, "VREvent_OverlayHidden", nullptr},
    {vr::VREvent_DashboardActivated, "VREvent_DashboardActivated", nullptr},
    {vr::VREvent_DashboardDeactivated, "VREvent_DashboardDeactivated", nullptr},
    {vr::VREvent_Quit, "VREvent_Quit", nullptr},
    {vr::VREvent_ProcessQuit, "VREvent_ProcessQuit", nullptr},
    {vr::VREvent_QuitAcknowledged, "VREvent_QuitAcknowledged", nullptr},
};

// Scans the table from the start and returns the first row with this code, or null when there is
// none, so callers must test the result. Taking the array by reference lets the compiler supply
// its length, and a table can grow without a count to update.
template <size_t N>
const Named* byCode(const Named (&table)[N], uint32_t code) {
  for (const Named& n : table)
    if (n.code == code) return &n;
  return nullptr;
}

// Full name, the name without `prefix`, or a decimal number.
template <size_t N>
bool parseNamed(const Named (&table)[N], const char* prefix, const std::string& text, uint32_t& code) {
  // Empty text is refused first, so text[0] below is a real character. On every false return code
  // keeps the value it had.
  if (text.empty()) return false;
  char* end = nullptr;
  // end is left at the first character that is not part of the number. For "17" that is the
  // terminator; for "17x" it is the x, and the text is then tried as a name, which fails.
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  // The first character must be a digit because strtoul also takes leading spaces and signs: it
  // would turn "-1" into a huge value. Such text goes on to the name comparison and is refused
  // there.
  if (*end == '\0' && text[0] >= '0' && text[0] <= '9') {
    // Where unsigned long has 64 bits, 4294967296 is refused here instead of being cut down to 0.
    // A number that fits is accepted without a look at the table, so codes that have no name can
    // be used too, such as 9999.
    if (v > 0xffffffffu) return false;
    code = static_cast<uint32_t>(v);
    return true;
  }
  // The prefix is added only when the text does not begin with it, so "KeyInUse" and
  // "VROverlayError_KeyInUse" both become the latter, and the loop then yields 17. The comparison
  // is exact and case-sensitive: "keyinuse" finds nothing.
  std::string full = text.rfind(prefix, 0) == 0 ? text : prefix + text;
  for (const Named& n : table) {
    if (full == n.name) {
      code = n.code;
      return true;
    }
  }
  return false;
}

}  // namespace

// The fallback is not a name in the table, so it cannot be confused with a real error, and
// parseOverlayError refuses it.
const char* overlayErrorName(uint32_t error) {
  const Named* n = byCode(kOverlayErrors, error);
  return n ? n->name : "VROverlayError_Unknown";
}

// False means that the text is neither a number in range nor a known name; error is then
// unchanged.
bool parseOverlayError(const std::string& text, uint32_t& error) {
  return parseNamed(kOverlayErrors, "VROverlayError_", text, error);
}

// The fallback here is also the real name of code 1. An unlisted code such as 9999 therefore reads
// the same as code 1, and parsing that symbol gives 1, not 9999.
const char* initErrorSymbol(uint32_t error) {
  const Named* n = byCode(kInitErrors, error);
  return n ? n->name : "VRInitError_Unknown";
}

// An unlisted code gives "Unknown Error" without a number, which tells it apart from code 1 and
// its "Unknown Error (1)".
const char* initErrorDescription(uint32_t error) {
  const Named* n = byCode(kInitErrors, error);
  return n ? n->description : "Unknown Error";
}

// Only the leading "VRInitError_" may be left out. The group stays part of the name:
// "IPC_ConnectFailed" gives 301, while "ConnectFailed" alone matches nothing.
bool parseInitError(const std::string& text, uint32_t& error) { return parseNamed(kInitErrors, "VRInitError_", text, error); }

const char* eventTypeName(uint32_t type) {
  const Named* n = byCode(kEventTypes, type);
  return n ? n->name : "VREvent_Unknown";
}

}  // namespace vrsim

// The OpenVR API as the daemons call it: types, constants and interfaces, declared by this project
// from the API's published facts. The device build uses the SDK's own header in its place, so
// everything here keeps the SDK's names, parameter lists, record layouts and enumeration values.
// Only what the daemons (and the simulated runtime's tests) use is declared; a call that is not
// here must be added with the SDK's exact signature before daemon code may use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vr {

// ---- Basic types -------------------------------------------------------------------------------

struct HmdMatrix34_t {
  // Indexed as m[row][column]. The first three columns hold the rotation and the fourth the
  // translation in metres, so x' = m[0][0]*x + m[0][1]*y + m[0][2]*z + m[0][3]. The bottom row 0 0
  // 0 1 is implied. OpenGL's usual column-major order needs a transpose.
  float m[3][4];
};

struct HmdMatrix44_t {
  float m[4][4];
};

struct HmdVector2_t {
  float v[2];
};

struct HmdVector3_t {
  float v[3];
};

// A slot number, also the subscript into the pose array that GetDeviceToAbsoluteTrackingPose
// fills. The distinct handle typedefs below are plain integers to the compiler, so mixing two of
// them up gives no error.
typedef uint32_t TrackedDeviceIndex_t;
typedef uint64_t VROverlayHandle_t;
// Obtained from ImportDmabuf, shown through Texture_t and given back with UnrefResource.
typedef uint64_t SharedTextureHandle_t;
typedef uint64_t VRInputValueHandle_t;
typedef uint32_t VRComponentProperties;

static const uint32_t k_unTrackedDeviceIndex_Hmd = 0;
static const uint32_t k_unMaxTrackedDeviceCount = 64;
static const uint32_t k_unTrackedDeviceIndexOther = 0xFFFFFFFE;
// Device index 0 is the headset, so zero can't mean "none" here as it does for overlay and input
// handles. This value lies far outside 0..63 and must be ruled out before it is used as a
// subscript.
static const uint32_t k_unTrackedDeviceIndexInvalid = 0xFFFFFFFF;
static const VROverlayHandle_t k_ulOverlayHandleInvalid = 0;
static const VRInputValueHandle_t k_ulInvalidInputValueHandle = 0;
// The limit counts the terminating null, which leaves 127 characters for the key itself.
static const uint32_t k_unVROverlayMaxKeyLength = 128;
static const uint32_t k_unVROverlayMaxNameLength = 128;
static const uint32_t k_unMaxOverlayCount = 128;
static const uint32_t k_unMaxPropertyStringSize = 32768;
// Sizes the plane array inside DmabufAttributes_t, so changing it changes that record's 104 bytes.
static const uint32_t MaxDmabufPlaneCount = 4;

// ---- Enumerations ------------------------------------------------------------------------------

enum EVREye { Eye_Left = 0, Eye_Right = 1 };

enum ETextureType {
  TextureType_Invalid = -1,
  TextureType_DirectX = 0,
  TextureType_OpenGL = 1,
  TextureType_Vulkan = 2,
  TextureType_IOSurface = 3,
  TextureType_DirectX12 = 4,
  TextureType_DXGISharedHandle = 5,
  TextureType_Metal = 6,
  TextureType_Reserved = 7,
  TextureType_SharedTextureHandle = 8,
};

enum EColorSpace { ColorSpace_Auto = 0, ColorSpace_Gamma = 1, ColorSpace_Linear = 2 };

enum ETrackingResult {
  TrackingResult_Uninitialized = 1,
  TrackingResult_Calibrating_InProgress = 100,
  TrackingResult_Calibrating_OutOfRange = 101,
  TrackingResult_Running_OK = 200,
  TrackingResult_Running_OutOfRange = 201,
  TrackingResult_Fallback_RotationOnly = 300,
};

// Coordinates are only comparable within one origin. A pose read in the standing universe has to
// be used with a standing overlay transform; combined with a seated one, the overlay lands offset
// by the difference between the two zero poses.
enum ETrackingUniverseOrigin {
  TrackingUniverseSeated = 0,
  TrackingUniverseStanding = 1,
  TrackingUniverseRawAndUncalibrated = 2,
};

enum ETrackedDeviceClass {
  TrackedDeviceClass_Invalid = 0,
  TrackedDeviceClass_HMD = 1,
  TrackedDeviceClass_Controller = 2,
  TrackedDeviceClass_GenericTracker = 3,
  TrackedDeviceClass_TrackingReference = 4,
  TrackedDeviceClass_DisplayRedirect = 5,
};

enum ETrackedControllerRole {
  TrackedControllerRole_Invalid = 0,
  TrackedControllerRole_LeftHand = 1,
  TrackedControllerRole_RightHand = 2,
  TrackedControllerRole_OptOut = 3,
  TrackedControllerRole_Treadmill = 4,
  TrackedControllerRole_Stylus = 5,
  // Equal to the last role, not one past it: a table indexed by role needs Max + 1 = 6 entries,
  // and a loop over the roles must include Max.
  TrackedControllerRole_Max = 5,
};

// The suffix names the value's type and so the getter to use. Asking for a _String property
// through the float getter reports TrackedProp_WrongDataType instead of converting.
enum ETrackedDeviceProperty {
  Prop_Invalid = 0,
  Prop_TrackingSystemName_String = 1000,
  Prop_ModelNumber_String = 1001,
  Prop_SerialNumber_String = 1002,
  Prop_RenderModelName_String = 1003,
  Prop_ManufacturerName_String = 1005,
  Prop_ReportsTimeSinceVSync_Bool = 2000,
  Prop_SecondsFromVsyncToPhotons_Float = 2001,
  Prop_DisplayFrequency_Float = 2002,
  Prop_UserIpdMeters_Float = 2003,
};

enum ETrackedPropertyError {
  TrackedProp_Success = 0,
  TrackedProp_WrongDataType = 1,
  TrackedProp_WrongDeviceClass = 2,
  TrackedProp_BufferTooSmall = 3,
  TrackedProp_UnknownProperty = 4,
  TrackedProp_InvalidDevice = 5,
  TrackedProp_CouldNotContactServer = 6,
  TrackedProp_ValueNotProvidedByDevice = 7,
  TrackedProp_StringExceedsMaximumLength = 8,
  // Unlike an unknown property, this one may succeed on a later call, so the failure should not be
  // remembered as final.
  TrackedProp_NotYetAvailable = 9,
  TrackedProp_PermissionDenied = 10,
  TrackedProp_InvalidOperation = 11,
};

// VREvent_t carries its type as a plain uint32_t, and the runtime can send numbers that have no
// name here. A switch over the type therefore needs to let unknown values pass.
enum EVREventType {
  VREvent_None = 0,
  VREvent_TrackedDeviceActivated = 100,
  VREvent_TrackedDeviceDeactivated = 101,
  VREvent_TrackedDeviceUpdated = 102,
  VREvent_ButtonPress = 200,
  VREvent_ButtonUnpress = 201,
  VREvent_ButtonTouch = 202,
  VREvent_ButtonUntouch = 203,
  VREvent_MouseMove = 300,
  VREvent_MouseButtonDown = 301,
  VREvent_MouseButtonUp = 302,
  VREvent_OverlayShown = 500,
  VREvent_OverlayHidden = 501,
  VREvent_DashboardActivated = 502,
  VREvent_DashboardDeactivated = 503,
  // The runtime is about to close. A process that needs time for its own cleanup answers with
  // AcknowledgeQuit_Exiting, or it may be ended before it finishes.
  VREvent_Quit = 700,
  VREvent_ProcessQuit = 701,
  VREvent_QuitAcknowledged = 703,
  VREvent_ChaperoneFlushCache = 805,
};

// Single bits, not consecutive numbers: the middle button is 4, and left and right together make
// 3.
enum EVRMouseButton {
  VRMouseButton_Left = 0x0001,
  VRMouseButton_Right = 0x0002,
  VRMouseButton_Middle = 0x0004,
};

enum VROverlayInputMethod {
  VROverlayInputMethod_None = 0,
  VROverlayInputMethod_Mouse = 1,
};

// The numbers jump from 0 to 10 and skip 28, so they can't index a packed table.
// GetOverlayErrorNameFromEnum turns one into text for a log.
enum EVROverlayError {
  VROverlayError_None = 0,
  VROverlayError_UnknownOverlay = 10,
  VROverlayError_InvalidHandle = 11,
  VROverlayError_PermissionDenied = 12,
  VROverlayError_OverlayLimitExceeded = 13,
  VROverlayError_WrongVisibilityType = 14,
  VROverlayError_KeyTooLong = 15,
  VROverlayError_NameTooLong = 16,
  VROverlayError_KeyInUse = 17,
  VROverlayError_WrongTransformType = 18,
  VROverlayError_InvalidTrackedDevice = 19,
  VROverlayError_InvalidParameter = 20,
  VROverlayError_ThumbnailCantBeDestroyed = 21,
  VROverlayError_ArrayTooSmall = 22,
  VROverlayError_RequestFailed = 23,
  VROverlayError_InvalidTexture = 24,
  VROverlayError_UnableToLoadFile = 25,
  VROverlayError_KeyboardAlreadyInUse = 26,
  VROverlayError_NoNeighbor = 27,
  VROverlayError_TooManyMaskPrimitives = 29,
  VROverlayError_BadMaskPrimitive = 30,
  VROverlayError_TextureAlreadyLocked = 31,
  VROverlayError_TextureLockCapacityReached = 32,
  VROverlayError_TextureNotLocked = 33,
};

// Each name is one bit, for example 1 << 3 = 8. SetOverlayFlag switches one of them per call,
// while GetOverlayFlags returns the set as a mask to be tested with &.
enum VROverlayFlags {
  VROverlayFlags_NoDashboardTab = 1 << 3,
  VROverlayFlags_SendVRDiscreteScrollEvents = 1 << 6,
  VROverlayFlags_SendVRTouchpadEvents = 1 << 7,
  VROverlayFlags_ShowTouchPadScrollWheel = 1 << 8,
  VROverlayFlags_TransferOwnershipToInternalProcess = 1 << 9,
  // The left half of the texture goes to the left eye and the right half to the right eye. The
  // crossed variant swaps the halves.
  VROverlayFlags_SideBySide_Parallel = 1 << 10,
  VROverlayFlags_SideBySide_Crossed = 1 << 11,
  VROverlayFlags_Panorama = 1 << 12,
  VROverlayFlags_StereoPanorama = 1 << 13,
  VROverlayFlags_SortWithNonSceneOverlays = 1 << 14,
  VROverlayFlags_VisibleInDashboard = 1 << 15,
  VROverlayFlags_MakeOverlaysInteractiveIfVisible = 1 << 16,
  VROverlayFlags_SendVRSmoothScrollEvents = 1 << 17,
  VROverlayFlags_ProtectedContent = 1 << 18,
  VROverlayFlags_HideLaserIntersection = 1 << 19,
  VROverlayFlags_WantsModalBehavior = 1 << 20,
  // Says that the colour channels are already multiplied by alpha, so half-transparent white is
  // stored as 0.5, 0.5, 0.5, 0.5. With the flag and the pixels in disagreement, translucent edges
  // come out too dark or too bright.
  VROverlayFlags_IsPremultiplied = 1 << 21,
};

enum EVRApplicationType {
  VRApplication_Other = 0,
  VRApplication_Scene = 1,
  VRApplication_Overlay = 2,
  // A background application does not start SteamVR. If no server is running, initialisation fails
  // with VRInitError_Init_NoServerForBackgroundApp, which a daemon can treat as "not yet" and try
  // again.
  VRApplication_Background = 3,
  VRApplication_Utility = 4,
  VRApplication_VRMonitor = 5,
  VRApplication_SteamWatchdog = 6,
  VRApplication_Bootstrapper = 7,
  VRApplication_WebHelper = 8,
  VRApplication_OpenXRInstance = 9,
  VRApplication_OpenXRScene = 10,
  VRApplication_OpenXROverlay = 11,
  VRApplication_Prism = 12,
  VRApplication_RoomView = 13,
  // With no value of its own this becomes 13 + 1 = 14, one past the last type, unlike
  // TrackedControllerRole_Max.
  VRApplication_Max
};

// The hundreds tell the stage that failed: 1xx initialisation, 2xx the driver, 3xx the connection
// between processes, 4xx the compositor. Numbers inside a group have gaps, such as 125 to 129.
enum EVRInitError {
  VRInitError_None = 0,
  VRInitError_Unknown = 1,
  VRInitError_Init_InstallationNotFound = 100,
  VRInitError_Init_InstallationCorrupt = 101,
  VRInitError_Init_VRClientDLLNotFound = 102,
  VRInitError_Init_FileNotFound = 103,
  VRInitError_Init_FactoryNotFound = 104,
  // Besides coming from the runtime, this is the code VR_Init sets itself when the runtime does
  // not know the IVRSystem version asked for.
  VRInitError_Init_InterfaceNotFound = 105,
  VRInitError_Init_InvalidInterface = 106,
  VRInitError_Init_UserConfigDirectoryInvalid = 107,
  VRInitError_Init_HmdNotFound = 108,
  VRInitError_Init_NotInitialized = 109,
  VRInitError_Init_PathRegistryNotFound = 110,
  VRInitError_Init_NoConfigPath = 111,
  VRInitError_Init_NoLogPath = 112,
  VRInitError_Init_PathRegistryNotWritable = 113,
  VRInitError_Init_AppInfoInitFailed = 114,
  VRInitError_Init_Retry = 115,
  VRInitError_Init_InitCanceledByUser = 116,
  VRInitError_Init_AnotherAppLaunching = 117,
  VRInitError_Init_SettingsInitFailed = 118,
  VRInitError_Init_ShuttingDown = 119,
  VRInitError_Init_TooManyObjects = 120,
  VRInitError_Init_NoServerForBackgroundApp = 121,
  VRInitError_Init_NotSupportedWithCompositor = 122,
  VRInitError_Init_NotAvailableToUtilityApps = 123,
  VRInitError_Init_Internal = 124,
  VRInitError_Init_InvalidApplicationType = 130,
  VRInitError_Driver_Failed = 200,
  VRInitError_Driver_Unknown = 201,
  VRInitError_Driver_HmdUnknown = 202,
  VRInitError_Driver_NotLoaded = 203,
  VRInitError_Driver_RuntimeOutOfDate = 204,
  VRInitError_Driver_HmdInUse = 205,
  VRInitError_IPC_ServerInitFailed = 300,
  VRInitError_IPC_ConnectFailed = 301,
  VRInitError_IPC_SharedStateInitFailed = 302,
  VRInitError_IPC_CompositorInitFailed = 303,
  VRInitError_IPC_MutexInitFailed = 304,
  VRInitError_IPC_Failed = 305,
  VRInitError_IPC_CompositorConnectFailed = 306,
  VRInitError_IPC_CompositorInvalidConnectResponse = 307,
  VRInitError_IPC_ConnectFailedAfterMultipleAttempts = 308,
  VRInitError_Compositor_Failed = 400,
};

enum EVRInputError {
  VRInputError_None = 0,
  VRInputError_NameNotFound = 1,
  VRInputError_WrongType = 2,
  VRInputError_InvalidHandle = 3,
  VRInputError_InvalidParam = 4,
  VRInputError_NoSteam = 5,
  VRInputError_MaxCapacityReached = 6,
  VRInputError_IPCError = 7,
  VRInputError_NoActiveActionSet = 8,
  VRInputError_InvalidDevice = 9,
  VRInputError_InvalidSkeleton = 10,
  VRInputError_InvalidBoneCount = 11,
  VRInputError_InvalidCompressedData = 12,
  VRInputError_NoData = 13,
  VRInputError_BufferTooSmall = 14,
  VRInputError_MismatchedActionManifest = 15,
  VRInputError_MissingSkeletonData = 16,
  VRInputError_InvalidBoneIndex = 17,
  VRInputError_InvalidPriority = 18,
  VRInputError_PermissionDenied = 19,
  VRInputError_InvalidRenderModel = 20,
};

// Bits that arrive combined in RenderModel_ComponentState_t::uProperties. A value of 10 is 8 + 2,
// a component that is pressed and visible, so test with & and not with ==.
enum EVRComponentProperty {
  VRComponentProperty_IsStatic = 1 << 0,
  VRComponentProperty_IsVisible = 1 << 1,
  VRComponentProperty_IsTouched = 1 << 2,
  VRComponentProperty_IsPressed = 1 << 3,
  VRComponentProperty_IsScrolled = 1 << 4,
  VRComponentProperty_IsHighlighted = 1 << 5,
};

// ---- Records (layouts as the SDK publishes them; the daemons pass some by size) ---------------

struct TrackedDevicePose_t {
  // Takes a point from the device's own space to the tracking origin named in the query. Its
  // fourth column is the device's position, and the device looks along its negative z axis.
  HmdMatrix34_t mDeviceToAbsoluteTracking;
  HmdVector3_t vVelocity;         // metres per second, tracking space
  HmdVector3_t vAngularVelocity;  // radians per second
  ETrackingResult eTrackingResult;
  // Has to be checked before the matrix or the velocities are used. A connected device can still
  // lack a valid pose, for instance while it is out of tracking range.
  bool bPoseIsValid;
  bool bDeviceIsConnected;
};

struct Texture_t {
  // How this is read depends on eType, so the two must be set together. A 64-bit shared handle
  // fits in the pointer only where pointers are 64 bits wide.
  void* handle;  // for TextureType_SharedTextureHandle: the SharedTextureHandle_t itself
  ETextureType eType;
  EColorSpace eColorSpace;
};

struct DmabufPlane_t {
  uint32_t unOffset;
  // Bytes from the start of one row to the next. For 320 pixels of 4 bytes it is at least 1280,
  // and more when the allocator pads its rows, so take it from the allocator and don't compute it
  // from the width.
  uint32_t unStride;
  int32_t nFd;  // the runtime duplicates it; the caller keeps its own descriptor
};

struct DmabufAttributes_t {
  void* pNext;  // must be null
  uint32_t unWidth;
  uint32_t unHeight;
  uint32_t unDepth;
  uint32_t unMipLevels;
  uint32_t unArrayLayers;
  uint32_t unSampleCount;
  uint32_t unFormat;    // DRM fourcc
  // The pointer and the seven 32-bit fields end at byte 36, and 8-byte alignment moves this field
  // to 40, leaving four bytes of padding. The caller's value must describe the buffer's real
  // tiling, or the picture is read scrambled.
  uint64_t ulModifier;  // DRM format modifier
  // The number of leading entries of plane that are filled, at most MaxDmabufPlaneCount. A plain
  // single-plane RGBA buffer uses 1.
  uint32_t unPlaneCount;
  DmabufPlane_t plane[MaxDmabufPlaneCount];
};

struct VREvent_Reserved_t {
  // Six 64-bit words give the event union its 48 bytes. The other members are smaller, so they
  // don't affect the size of VREvent_t.
  uint64_t reserved0, reserved1, reserved2, reserved3, reserved4, reserved5;
};

struct VREvent_Controller_t {
  uint32_t button;
};

struct VREvent_Process_t {
  uint32_t pid;
  uint32_t oldPid;
  bool bForced;
  bool bConnectionLost;
};

struct VREvent_Overlay_t {
  // The overlay the event concerns. A process with several overlays compares it with its own
  // handles.
  uint64_t overlayHandle;
  uint64_t devicePath;
  uint64_t memoryBlockId;
  uint32_t cursorIndex;  // which tracked cursor, on overlays with several
};

struct VREvent_Status_t {
  uint32_t statusState;
};

typedef union {
  // The members share the same bytes, and nothing in the union tells which one was written. Look
  // at VREvent_t::eventType first: reading process after a button event merely reinterprets the
  // button number as a pid.
  VREvent_Reserved_t reserved;
  VREvent_Controller_t controller;
  VREvent_Process_t process;
  VREvent_Overlay_t overlay;
  VREvent_Status_t status;
} VREvent_Data_t;

// On Linux the event record has always been packed to 4 bytes: 60 bytes in all.
#if defined(__linux__) || defined(__APPLE__)
#pragma pack(push, 4)
#endif
struct VREvent_t {
  // Three 4-byte fields put data at offset 12, and 12 + 48 = 60. With default packing the union's
  // 64-bit members would move it to offset 16 and grow the record to 64 bytes, so every payload
  // would be read four bytes off.
  uint32_t eventType;  // EVREventType
  TrackedDeviceIndex_t trackedDeviceIndex;
  // An age, not a timestamp: subtract it from the current time to learn when the event happened.
  float eventAgeSeconds;
  VREvent_Data_t data;  // must stay last: its size varies between versions
};
#if defined(__linux__) || defined(__APPLE__)
#pragma pack(pop)
#endif

struct RenderModel_ComponentState_t {
  // Places the component's mesh for drawing, whereas the next matrix gives the component's own
  // reference frame, such as the point and direction of a controller's tip. Taking one for the
  // other puts an attached object in the wrong place.
  HmdMatrix34_t mTrackingToComponentRenderModel;
  HmdMatrix34_t mTrackingToComponentLocal;
  // Follows two matrices of 48 bytes each. No member needs more than 4-byte alignment, so the
  // record ends at 100 without padding.
  VRComponentProperties uProperties;
};

struct RenderModel_ControllerMode_State_t {
  bool bScrollWheelVisible;
};

#if defined(__linux__) && defined(__LP64__)
// These checks stop the build when a record drifts. The records cross into a separately built
// library, where a shifted field would otherwise be misread without an error.
static_assert(sizeof(VREvent_t) == 60, "VREvent_t is 60 bytes on Linux");
// 48 bytes of matrix, 12 + 12 of velocities, 4 of result and two bools make 78, rounded up to 80
// by the 4-byte alignment.
static_assert(sizeof(TrackedDevicePose_t) == 80, "TrackedDevicePose_t layout");
static_assert(sizeof(Texture_t) == 16, "Texture_t layout");
// The planes start at 52 and take 4 * 12 = 48 bytes, which ends at 100. The 64-bit members round
// the whole up to 104.
static_assert(sizeof(DmabufAttributes_t) == 104 && offsetof(DmabufAttributes_t, ulModifier) == 40,
              "DmabufAttributes_t layout");
static_assert(sizeof(RenderModel_ComponentState_t) == 100, "RenderModel_ComponentState_t layout");
#endif

// ---- Interfaces --------------------------------------------------------------------------------

class IVRSystem {
 public:
  // Multiplying the headset's pose by this matrix, pose on the left, gives the eye's pose in
  // tracking space. The x translation separates the eyes, by about half the user's interpupillary
  // distance to each side.
  virtual HmdMatrix34_t GetEyeToHeadTransform(EVREye eEye) = 0;
  // Feeds the pose prediction: frame duration minus the time since vsync plus the vsync-to-photons
  // delay. At 90 Hz, 4 ms after a vsync and with a delay of 11 ms, that is 11.1 - 4 + 11 = 18.1 ms
  // ahead. On false there is no vsync time to use.
  virtual bool GetTimeSinceLastVsync(float* pfSecondsSinceLastVsync, uint64_t* pulFrameCounter) = 0;
  // Entry i of the array belongs to device i, starting with the headset at 0. An array of
  // k_unMaxTrackedDeviceCount entries covers all devices; a shorter one leaves out the higher
  // indices. The prediction is in seconds, not milliseconds.
  virtual void GetDeviceToAbsoluteTrackingPose(ETrackingUniverseOrigin eOrigin,
                                               float fPredictedSecondsToPhotonsFromNow,
                                               TrackedDevicePose_t* pTrackedDevicePoseArray,
                                               uint32_t unTrackedDevicePoseArrayCount) = 0;
  // Gives k_unTrackedDeviceIndexInvalid when no device holds the role. Controllers can reconnect
  // or swap hands, so a remembered index goes stale.
  virtual TrackedDeviceIndex_t GetTrackedDeviceIndexForControllerRole(ETrackedControllerRole unDeviceType) = 0;
  virtual ETrackedControllerRole GetControllerRoleForTrackedDeviceIndex(TrackedDeviceIndex_t unDeviceIndex) = 0;
  virtual ETrackedDeviceClass GetTrackedDeviceClass(TrackedDeviceIndex_t unDeviceIndex) = 0;
  virtual bool IsTrackedDeviceConnected(TrackedDeviceIndex_t unDeviceIndex) = 0;
  // Zero can be a real value or a failed read, and only pError tells them apart. Leaving it at its
  // default loses that difference.
  virtual float GetFloatTrackedDeviceProperty(TrackedDeviceIndex_t unDeviceIndex, ETrackedDeviceProperty prop,
                                              ETrackedPropertyError* pError = 0L) = 0;
  // Returns the length needed including the terminating null, also when the buffer is too small. A
  // first call with no buffer and size 0 therefore tells how much to allocate for the second.
  virtual uint32_t GetStringTrackedDeviceProperty(TrackedDeviceIndex_t unDeviceIndex, ETrackedDeviceProperty prop,
                                                  char* pchValue, uint32_t unBufferSize,
                                                  ETrackedPropertyError* pError = 0L) = 0;
  // Takes one event from the queue and returns false once it is empty, so callers loop until then.
  // Passing sizeof(VREvent_t) tells the runtime how much it may write, which lets callers built
  // with a different payload size work.
  virtual bool PollNextEvent(VREvent_t* pEvent, uint32_t uncbVREvent) = 0;
  virtual const char* GetEventTypeNameFromEnum(EVREventType eType) = 0;
  virtual void AcknowledgeQuit_Exiting() = 0;
};

// Names the exact interface layout to request. The pointer comes back as void*, so the string and
// the class it is cast to must change together.
static const char* const IVRSystem_Version = "IVRSystem_026";

class IVROverlay {
 public:
  // Virtual calls go by position in the method table. The declaration order is thus part of the
  // contract with a runtime built from this header: inserting a method shifts those after it, and
  // both sides must be rebuilt.
  virtual EVROverlayError FindOverlay(const char* pchOverlayKey, VROverlayHandle_t* pOverlayHandle) = 0;
  // Keys are unique across all running applications, and a second overlay with the same key fails
  // with VROverlayError_KeyInUse. A new overlay stays hidden until ShowOverlay is called.
  virtual EVROverlayError CreateOverlay(const char* pchOverlayKey, const char* pchOverlayName,
                                        VROverlayHandle_t* pOverlayHandle) = 0;
  virtual EVROverlayError DestroyOverlay(VROverlayHandle_t ulOverlayHandle) = 0;
  virtual EVROverlayError SetOverlayFlag(VROverlayHandle_t ulOverlayHandle, VROverlayFlags eOverlayFlag,
                                         bool bEnabled) = 0;
  virtual EVROverlayError GetOverlayFlag(VROverlayHandle_t ulOverlayHandle, VROverlayFlags eOverlayFlag,
                                         bool* pbEnabled) = 0;
  virtual EVROverlayError GetOverlayFlags(VROverlayHandle_t ulOverlayHandle, uint32_t* pFlags) = 0;
  // Only the width is set; the height follows from the shape of the texture. A 320 x 240 picture
  // shown 2 m wide is 1.5 m high.
  virtual EVROverlayError SetOverlayWidthInMeters(VROverlayHandle_t ulOverlayHandle, float fWidthInMeters) = 0;
  virtual EVROverlayError GetOverlayWidthInMeters(VROverlayHandle_t ulOverlayHandle, float* pfWidthInMeters) = 0;
  // The matrix places the centre of the overlay, with x to its right, y up and z out of its front
  // face towards the viewer.
  virtual EVROverlayError SetOverlayTransformAbsolute(VROverlayHandle_t ulOverlayHandle,
                                                      ETrackingUniverseOrigin eTrackingOrigin,
                                                      const HmdMatrix34_t* pmatTrackingOriginToOverlayTransform) = 0;
  // The coordinates are in mouse-scale units with the origin at the bottom left. With a scale of 1
  // x 1 the middle of the overlay is (0.5, 0.5); with 320 x 240 it is (160, 120).
  virtual EVROverlayError GetTransformForOverlayCoordinates(VROverlayHandle_t ulOverlayHandle,
                                                            ETrackingUniverseOrigin eTrackingOrigin,
                                                            HmdVector2_t coordinatesInOverlay,
                                                            HmdMatrix34_t* pmatTransform) = 0;
  virtual EVROverlayError ShowOverlay(VROverlayHandle_t ulOverlayHandle) = 0;
  virtual EVROverlayError HideOverlay(VROverlayHandle_t ulOverlayHandle) = 0;
  virtual bool IsOverlayVisible(VROverlayHandle_t ulOverlayHandle) = 0;
  virtual EVROverlayError GetOverlayMouseScale(VROverlayHandle_t ulOverlayHandle, HmdVector2_t* pvecMouseScale) = 0;
  // Sets the range in which mouse positions are reported. Using the texture's size yields pixels,
  // but y still counts upwards from the bottom, so a top-down layout has to flip it.
  virtual EVROverlayError SetOverlayMouseScale(VROverlayHandle_t ulOverlayHandle,
                                               const HmdVector2_t* pvecMouseScale) = 0;
  virtual EVROverlayError SetOverlayTexture(VROverlayHandle_t ulOverlayHandle, const Texture_t* pTexture) = 0;
  virtual EVROverlayError GetOverlayTextureSize(VROverlayHandle_t ulOverlayHandle, uint32_t* pWidth,
                                                uint32_t* pHeight) = 0;
  virtual bool IsDashboardVisible() = 0;
  virtual const char* GetOverlayErrorNameFromEnum(EVROverlayError error) = 0;
};

static const char* const IVROverlay_Version = "IVROverlay_028";

class IVRIPCResourceManagerClient {
 public:
  // Drops the caller's reference to an imported texture. An import without a matching call here
  // keeps the buffer's memory in use.
  virtual bool UnrefResource(SharedTextureHandle_t hSharedTexture) = 0;
  // The handle is meaningful only when this returns true. The attributes describe memory that
  // already exists, so size, format, modifier and planes must match what the allocator reported.
  virtual bool ImportDmabuf(EVRApplicationType eApplicationType, DmabufAttributes_t* pDmabufAttributes,
                            SharedTextureHandle_t* pSharedHandle) = 0;
};

static const char* const IVRIPCResourceManagerClient_Version = "IVRIPCResourceManagerClient_003";

class IVRInput {
 public:
  // Turns a path such as /user/hand/left into the handle that GetComponentStateForDevicePath takes
  // as its devicePath.
  virtual EVRInputError GetInputSourceHandle(const char* pchInputSourcePath,
                                             VRInputValueHandle_t* phInputSourceHandle) = 0;
};

static const char* const IVRInput_Version = "IVRInput_011";

class IVRRenderModels {
 public:
  // The model name is what Prop_RenderModelName_String gives for the controller. False means that
  // there is no state to use, for example because the model lacks that component, so
  // pComponentState must not be read then.
  virtual bool GetComponentStateForDevicePath(const char* pchRenderModelName, const char* pchComponentName,
                                              VRInputValueHandle_t devicePath,
                                              const RenderModel_ControllerMode_State_t* pState,
                                              RenderModel_ComponentState_t* pComponentState) = 0;
};

static const char* const IVRRenderModels_Version = "IVRRenderModels_006";

// ---- Settings, applications, the play area, notifications and the tracked camera -------------
// Only the methods the simulated runtime answers are declared.

struct HmdColor_t {
  float r, g, b, a;
};

struct HmdQuad_t {
  HmdVector3_t vCorners[4];
};

enum EVRSettingsError {
  VRSettingsError_None = 0,
  VRSettingsError_IPCFailed = 1,
  VRSettingsError_WriteFailed = 2,
  VRSettingsError_ReadFailed = 3,
  VRSettingsError_JsonParseFailed = 4,
  // Neither a stored value nor a default exists for the key, so the caller has to supply its own
  // fallback.
  VRSettingsError_UnsetSettingHasNoDefault = 5,
  VRSettingsError_AccessDenied = 6,
};

static const uint32_t k_unMaxSettingsKeyLength = 128;

class IVRSettings {
 public:
  virtual const char* GetSettingsErrorNameFromEnum(EVRSettingsError eError) = 0;
  // The setters return nothing, and a failed write shows only through peError. With the default
  // null pointer it goes unnoticed.
  virtual void SetBool(const char* pchSection, const char* pchSettingsKey, bool bValue,
                       EVRSettingsError* peError = nullptr) = 0;
  virtual void SetInt32(const char* pchSection, const char* pchSettingsKey, int32_t nValue,
                        EVRSettingsError* peError = nullptr) = 0;
  virtual void SetFloat(const char* pchSection, const char* pchSettingsKey, float flValue,
                        EVRSettingsError* peError = nullptr) = 0;
  virtual void SetString(const char* pchSection, const char* pchSettingsKey, const char* pchValue,
                         EVRSettingsError* peError = nullptr) = 0;
  // The result alone can't separate a stored false from a failed read. The integer and float
  // getters have the same ambiguity with zero.
  virtual bool GetBool(const char* pchSection, const char* pchSettingsKey, EVRSettingsError* peError = nullptr) = 0;
  virtual int32_t GetInt32(const char* pchSection, const char* pchSettingsKey, EVRSettingsError* peError = nullptr) = 0;
  virtual float GetFloat(const char* pchSection, const char* pchSettingsKey, EVRSettingsError* peError = nullptr) = 0;
  // unValueLen is the size of the whole buffer, so the terminating null has to fit in it too.
  virtual void GetString(const char* pchSection, const char* pchSettingsKey, char* pchValue, uint32_t unValueLen,
                         EVRSettingsError* peError = nullptr) = 0;
  virtual void RemoveSection(const char* pchSection, EVRSettingsError* peError = nullptr) = 0;
  // Removes the user's value, not the default: a later read gives the default if there is one and
  // otherwise VRSettingsError_UnsetSettingHasNoDefault.
  virtual void RemoveKeyInSection(const char* pchSection, const char* pchSettingsKey,
                                  EVRSettingsError* peError = nullptr) = 0;
};

static const char* const IVRSettings_Version = "IVRSettings_003";

enum EVRApplicationError {
  VRApplicationError_None = 0,
  VRApplicationError_AppKeyAlreadyExists = 100,
  VRApplicationError_NoManifest = 101,
  VRApplicationError_NoApplication = 102,
  VRApplicationError_InvalidIndex = 103,
  VRApplicationError_UnknownApplication = 104,
  VRApplicationError_IPCFailed = 105,
  VRApplicationError_BufferTooSmall = 200,
  VRApplicationError_InvalidParameter = 203,
};

enum EVRSceneApplicationState {
  EVRSceneApplicationState_None = 0,
  EVRSceneApplicationState_Starting = 1,
  EVRSceneApplicationState_Quitting = 2,
  EVRSceneApplicationState_Running = 3,
  EVRSceneApplicationState_Waiting = 4,
};

// Includes the terminating null, so a buffer of this size holds the longest key.
static const uint32_t k_unMaxApplicationKeyLength = 128;

class IVRApplications {
 public:
  virtual bool IsApplicationInstalled(const char* pchAppKey) = 0;
  virtual uint32_t GetApplicationCount() = 0;
  // Valid indices run from 0 to GetApplicationCount() - 1. The list can change between the two
  // calls, so VRApplicationError_InvalidIndex is possible even inside a correct loop.
  virtual EVRApplicationError GetApplicationKeyByIndex(uint32_t unApplicationIndex, char* pchAppKeyBuffer,
                                                       uint32_t unAppKeyBufferLen) = 0;
  virtual EVRApplicationError GetApplicationKeyByProcessId(uint32_t unProcessId, char* pchAppKeyBuffer,
                                                           uint32_t unAppKeyBufferLen) = 0;
  // Ties a running process to an application key, for a process that SteamVR did not launch itself
  // and so can't match to a manifest entry.
  virtual EVRApplicationError IdentifyApplication(uint32_t unProcessId, const char* pchAppKey) = 0;
  // Zero means that the application is not running, so test for it before treating the result as a
  // process id.
  virtual uint32_t GetApplicationProcessId(const char* pchAppKey) = 0;
  virtual const char* GetApplicationsErrorNameFromEnum(EVRApplicationError error) = 0;
  virtual EVRSceneApplicationState GetSceneApplicationState() = 0;
  virtual uint32_t GetCurrentSceneProcessId() = 0;
};

static const char* const IVRApplications_Version = "IVRApplications_007";

enum EVRNotificationError {
  VRNotificationError_OK = 0,
  VRNotificationError_InvalidNotificationId = 100,
  VRNotificationError_NotificationQueueFull = 101,
  VRNotificationError_InvalidOverlayHandle = 102,
  VRNotificationError_SystemWithUserValueAlreadyExists = 103,
  VRNotificationError_ServiceUnavailable = 104,
};

enum EVRNotificationType {
  EVRNotificationType_Transient = 0,
  // Stays until it is removed, so the id from CreateNotification has to be kept for
  // RemoveNotification. A transient one goes away by itself.
  EVRNotificationType_Persistent = 1,
  EVRNotificationType_Transient_SystemWithUserValue = 2,
};

enum EVRNotificationStyle {
  EVRNotificationStyle_None = 0,
  EVRNotificationStyle_Application = 100,
  EVRNotificationStyle_Contact_Disabled = 200,
  EVRNotificationStyle_Contact_Enabled = 201,
  EVRNotificationStyle_Contact_Active = 202,
};

struct NotificationBitmap_t {
  // No stride is passed along, so the rows must be packed: a 64 x 64 image of 4 bytes per pixel
  // takes 16384 bytes.
  void* m_pImageData = nullptr;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nBytesPerPixel = 0;
};

static const uint32_t k_unNotificationTextMaxSize = 256;

typedef uint32_t VRNotificationId;

class IVRNotifications {
 public:
  virtual EVRNotificationError CreateNotification(VROverlayHandle_t ulOverlayHandle, uint64_t ulUserValue,
                                                  EVRNotificationType type, const char* pchText,
                                                  EVRNotificationStyle style, const NotificationBitmap_t* pImage,
                                                  VRNotificationId* pNotificationId) = 0;
  virtual EVRNotificationError RemoveNotification(VRNotificationId notificationId) = 0;
};

static const char* const IVRNotifications_Version = "IVRNotifications_002";

enum ChaperoneCalibrationState {
  // Success is 1 here, not 0 as in the error enumerations. Warnings start at 100 and errors at
  // 200, so the state is best judged by range; a truth test would accept all of them.
  ChaperoneCalibrationState_OK = 1,
  ChaperoneCalibrationState_Warning = 100,
  ChaperoneCalibrationState_Error = 200,
  ChaperoneCalibrationState_Error_PlayAreaInvalid = 203,
};

enum EChaperoneConfigFile {
  EChaperoneConfigFile_Live = 1,
  EChaperoneConfigFile_Temp = 2,
};

class IVRChaperone {
 public:
  virtual ChaperoneCalibrationState GetCalibrationState() = 0;
  // Both sizes are in metres. The floor spans x and z because y points up. On false the outputs
  // hold no usable size.
  virtual bool GetPlayAreaSize(float* pSizeX, float* pSizeZ) = 0;
  virtual bool GetPlayAreaRect(HmdQuad_t* rect) = 0;
  virtual void ReloadInfo(void) = 0;
  virtual void SetSceneColor(HmdColor_t color) = 0;
  virtual bool AreBoundsVisible() = 0;
  virtual void ForceBoundsVisible(bool bForce) = 0;
  virtual void ResetZeroPose(ETrackingUniverseOrigin eTrackingUniverseOrigin) = 0;
};

static const char* const IVRChaperone_Version = "IVRChaperone_004";

class IVRChaperoneSetup {
 public:
  // The working-copy setters change nothing for the user until this call writes the copy to the
  // chosen configuration. RevertWorkingCopy throws the pending edits away instead.
  virtual bool CommitWorkingCopy(EChaperoneConfigFile configFile) = 0;
  virtual void RevertWorkingCopy() = 0;
  virtual bool GetWorkingPlayAreaSize(float* pSizeX, float* pSizeZ) = 0;
  virtual bool GetWorkingPlayAreaRect(HmdQuad_t* rect) = 0;
  // Called with a null buffer it reports the number of quads through punQuadsCount. The caller
  // then allocates that many and calls again, with the count giving the buffer's capacity.
  virtual bool GetWorkingCollisionBoundsInfo(HmdQuad_t* pQuadsBuffer, uint32_t* punQuadsCount) = 0;
  virtual bool GetLiveCollisionBoundsInfo(HmdQuad_t* pQuadsBuffer, uint32_t* punQuadsCount) = 0;
  // Maps seated coordinates to raw ones: raw = matrix * seated. Going from raw to seated needs the
  // inverse.
  virtual bool GetWorkingSeatedZeroPoseToRawTrackingPose(HmdMatrix34_t* pmatSeatedZeroPoseToRawTrackingPose) = 0;
  virtual bool GetWorkingStandingZeroPoseToRawTrackingPose(HmdMatrix34_t* pmatStandingZeroPoseToRawTrackingPose) = 0;
  virtual void SetWorkingPlayAreaSize(float sizeX, float sizeZ) = 0;
  virtual void ReloadFromDisk(EChaperoneConfigFile configFile) = 0;
  virtual bool GetLiveSeatedZeroPoseToRawTrackingPose(HmdMatrix34_t* pmatSeatedZeroPoseToRawTrackingPose) = 0;
};

static const char* const IVRChaperoneSetup_Version = "IVRChaperoneSetup_006";

enum EVRTrackedCameraError {
  VRTrackedCameraError_None = 0,
  VRTrackedCameraError_OperationFailed = 100,
  VRTrackedCameraError_InvalidHandle = 101,
  VRTrackedCameraError_InvalidFrameHeaderVersion = 102,
  VRTrackedCameraError_OutOfHandles = 103,
  VRTrackedCameraError_IPCFailure = 104,
  VRTrackedCameraError_NotSupportedForThisDevice = 105,
  VRTrackedCameraError_SharedMemoryFailure = 106,
  VRTrackedCameraError_FrameBufferingFailure = 107,
  VRTrackedCameraError_StreamSetupFailure = 108,
  // Common just after streaming starts, before the first picture has arrived. It calls for another
  // try, not for closing the stream.
  VRTrackedCameraError_NoFrameAvailable = 113,
  VRTrackedCameraError_InvalidArgument = 114,
  VRTrackedCameraError_InvalidFrameBufferSize = 115,
};

enum EVRTrackedCameraFrameType {
  VRTrackedCameraFrameType_Distorted = 0,
  VRTrackedCameraFrameType_Undistorted = 1,
  VRTrackedCameraFrameType_MaximumUndistorted = 2,
  // A count, one past the last frame type, so a table indexed by type needs exactly this many
  // entries.
  MAX_CAMERA_FRAME_TYPES = 3,
};

typedef uint64_t TrackedCameraHandle_t;

struct CameraVideoStreamFrameHeader_t {
  EVRTrackedCameraFrameType eFrameType;
  uint32_t nWidth;
  uint32_t nHeight;
  uint32_t nBytesPerPixel;
  // Comparing it with the previous header's number shows whether the frame is new, and a jump of
  // more than one shows that frames were missed.
  uint32_t nFrameSequence;
  // The pose belongs to the moment of this frame, so it is the one to use when placing the picture
  // in space, not a pose queried later.
  TrackedDevicePose_t trackedDevicePose;
  uint64_t ulFrameExposureTime;  // the middle of the exposure, CLOCK_MONOTONIC nanoseconds in vrsim
};

class IVRTrackedCamera {
 public:
  virtual const char* GetCameraErrorNameFromEnum(EVRTrackedCameraError eCameraError) = 0;
  virtual EVRTrackedCameraError HasCamera(TrackedDeviceIndex_t nDeviceIndex, bool* pHasCamera) = 0;
  // Ask for this before allocating: the buffer size it gives is what GetVideoStreamFrameBuffer
  // needs for the same frame type. The size can differ between distorted and undistorted frames.
  virtual EVRTrackedCameraError GetCameraFrameSize(TrackedDeviceIndex_t nDeviceIndex, EVRTrackedCameraFrameType eFrameType,
                                                   uint32_t* pnWidth, uint32_t* pnHeight,
                                                   uint32_t* pnFrameBufferSize) = 0;
  // Focal length and centre are in pixels of the given frame type, so they can't be reused for
  // another type.
  virtual EVRTrackedCameraError GetCameraIntrinsics(TrackedDeviceIndex_t nDeviceIndex, uint32_t nCameraIndex,
                                                    EVRTrackedCameraFrameType eFrameType, HmdVector2_t* pFocalLength,
                                                    HmdVector2_t* pCenter) = 0;
  // Each successful acquire needs a matching ReleaseVideoStreamingService, since the camera keeps
  // streaming while a handle is held.
  virtual EVRTrackedCameraError AcquireVideoStreamingService(TrackedDeviceIndex_t nDeviceIndex,
                                                             TrackedCameraHandle_t* pHandle) = 0;
  virtual EVRTrackedCameraError ReleaseVideoStreamingService(TrackedCameraHandle_t hTrackedCamera) = 0;
  // A null buffer with size 0 fetches only the header, a cheap way to look at nFrameSequence
  // before copying a whole picture. Passing the header's size lets the runtime reject a layout it
  // does not know.
  virtual EVRTrackedCameraError GetVideoStreamFrameBuffer(TrackedCameraHandle_t hTrackedCamera,
                                                          EVRTrackedCameraFrameType eFrameType, void* pFrameBuffer,
                                                          uint32_t nFrameBufferSize,
                                                          CameraVideoStreamFrameHeader_t* pFrameHeader,
                                                          uint32_t nFrameHeaderSize) = 0;
  // Selects the origin for the poses in the frame headers. It should match the origin used for the
  // other poses they are combined with.
  virtual void SetCameraTrackingSpace(ETrackingUniverseOrigin eUniverse) = 0;
  virtual ETrackingUniverseOrigin GetCameraTrackingSpace() = 0;
};

static const char* const IVRTrackedCamera_Version = "IVRTrackedCamera_006";

// ---- The client library's exported functions ---------------------------------------------------

extern "C" {
// C linkage keeps the symbol names unmangled, and default visibility keeps them exported even when
// the library is built with hidden symbols.
__attribute__((visibility("default"))) uint32_t VR_InitInternal2(EVRInitError* peError,
                                                                 EVRApplicationType eApplicationType,
                                                                 const char* pStartupInfo);
__attribute__((visibility("default"))) void VR_ShutdownInternal();
__attribute__((visibility("default"))) bool VR_IsHmdPresent();
__attribute__((visibility("default"))) bool VR_IsRuntimeInstalled();
__attribute__((visibility("default"))) void* VR_GetGenericInterface(const char* pchInterfaceVersion,
                                                                    EVRInitError* peError);
__attribute__((visibility("default"))) bool VR_IsInterfaceVersionValid(const char* pchInterfaceVersion);
// The token changes with each initialisation, so comparing it with a saved one reveals that cached
// interface pointers date from an earlier session.
__attribute__((visibility("default"))) uint32_t VR_GetInitToken();
__attribute__((visibility("default"))) const char* VR_GetVRInitErrorAsSymbol(EVRInitError error);
__attribute__((visibility("default"))) const char* VR_GetVRInitErrorAsEnglishDescription(EVRInitError error);
}

// Connects to the runtime and returns the system interface; null with *peError set on failure.
inline IVRSystem* VR_Init(EVRInitError* peError, EVRApplicationType eApplicationType,
                          const char* pStartupInfo = nullptr) {
  // A local error is used because peError may be null while the steps below still have to know the
  // outcome.
  EVRInitError error = VRInitError_None;
  VR_InitInternal2(&error, eApplicationType, pStartupInfo);
  IVRSystem* system = nullptr;
  if (error == VRInitError_None) {
    if (VR_IsInterfaceVersionValid(IVRSystem_Version)) {
      system = static_cast<IVRSystem*>(VR_GetGenericInterface(IVRSystem_Version, &error));
    } else {
      // The connection is already open at this point. It is closed before failure is reported,
      // because a caller that sees an error will not call VR_Shutdown.
      VR_ShutdownInternal();
      error = VRInitError_Init_InterfaceNotFound;
    }
  }
  // Written on success too, so a code left over from an earlier attempt is overwritten with
  // VRInitError_None.
  if (peError) *peError = error;
  return system;
}

// Interface pointers obtained earlier are dead after this. Gizmod::releaseAll clears its copies
// right afterwards for that reason.
inline void VR_Shutdown() { VR_ShutdownInternal(); }

// The context accessors: the interface of this header's version, or null when not initialised.
inline IVRSystem* VRSystem() {
  // The error code is dropped here, so the null result is the caller's only sign of failure. The
  // interface is requested anew on each call, so no pointer from before a shutdown is kept.
  EVRInitError e = VRInitError_None;
  return static_cast<IVRSystem*>(VR_GetGenericInterface(IVRSystem_Version, &e));
}
inline IVROverlay* VROverlay() {
  EVRInitError e = VRInitError_None;
  // The version string and the cast type belong together in each accessor; a mismatched pair would
  // compile and then call the wrong methods.
  return static_cast<IVROverlay*>(VR_GetGenericInterface(IVROverlay_Version, &e));
}
inline IVRInput* VRInput() {
  EVRInitError e = VRInitError_None;
  return static_cast<IVRInput*>(VR_GetGenericInterface(IVRInput_Version, &e));
}
inline IVRRenderModels* VRRenderModels() {
  EVRInitError e = VRInitError_None;
  return static_cast<IVRRenderModels*>(VR_GetGenericInterface(IVRRenderModels_Version, &e));
}

}  // namespace vr

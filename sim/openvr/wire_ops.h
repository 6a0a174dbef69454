// Every message between the client library and vrsim, described once. The operation numbers
// (wire.h), the request and reply records with their encoders and decoders (messages.h) and vrsim's
// dispatch (requests.cpp) are all produced from these two tables; each operation's behaviour in
// vrsim is a plain function, answer<Name> (answers.h).
//
// A row of VRSIM_OPS is X(name, number, who, sends, request fields, reply fields), fields in wire
// order:
//   F(type, name)       a number (u8, u32, i32, u64, f32 little-endian), a matrix or a record
//   S(name, max)        a string: u32 length and the bytes; a longer one breaks the protocol
//   L(type, name, max)  u32 count and that many elements; a larger count breaks the protocol
// who:    App (an application after its hello), Greeting (the hello itself), Camera (the camera
//         stand-in's connection, which never says hello), Anyone (control commands too).
// sends:  One (one reply packet, sent by the dispatch) or Own (the handler sends its packets
//         itself: none, or several chunks).
// A descriptor travels beside a few of them as SCM_RIGHTS data: with the Import request, and with
// the replies to StatePage, CameraOpen and Control (a capture) when they have one.
#pragma once

// IVRSettings, IVRApplications, IVRChaperone(Setup), IVRNotifications and IVRTrackedCamera.
// A setting's kind is 0 (none), 1 bool, 2 int32, 3 float or 4 string (settings_store.h); a get
// names the kind asked for and its reply carries the value as that kind. An empty key in
// SettingRemove removes the whole section.
#define VRSIM_RUNTIME_SERVICE_RECORDS(R) R(AppEntry, F(uint32_t, pid) S(key, 127))

#define VRSIM_RUNTIME_SERVICE_OPS(X)                                                                  \
  X(SettingGet, 110, App, One, S(section, 127) S(key, 127) F(uint8_t, kind),                           \
    F(uint32_t, error) F(uint8_t, boolean) F(int32_t, integer) F(float, real) S(text, 4096))           \
  X(SettingSet, 111, App, One,                                                                         \
    S(section, 127) S(key, 127) F(uint8_t, kind) F(uint8_t, boolean) F(int32_t, integer) F(float, real) \
        S(text, 4096),                                                                                 \
    F(uint32_t, error))                                                                                \
  X(SettingRemove, 112, App, One, S(section, 127) S(key, 127), F(uint32_t, error))                     \
  /* The running applications (vrsim's clients) with their keys; pid 0 identifies the caller. */        \
  X(Applications, 113, App, One, , L(AppEntry, apps, 256))                                             \
  X(IdentifyApplication, 114, App, One, F(uint32_t, pid) S(key, 127), F(uint32_t, error))              \
  X(NotificationCreate, 115, App, One,                                                                 \
    F(uint64_t, overlay) F(uint64_t, userValue) F(uint32_t, type) F(uint32_t, style) S(text, 255)      \
        F(int32_t, imageWidth) F(int32_t, imageHeight),                                                \
    F(uint32_t, error) F(uint32_t, id))                                                                \
  X(NotificationRemove, 116, App, One, F(uint32_t, id), F(uint32_t, error))                           \
  /* The live play area (metres, centred on the standing origin) and its walls' height. */            \
  X(PlayArea, 117, App, One, , F(float, sizeX) F(float, sizeZ) F(float, wallHeight))                   \
  X(SetPlayArea, 118, App, One, F(float, sizeX) F(float, sizeZ), F(uint8_t, ok))                      \
  /* The headset's camera: whether it is there, the path its stand-in opens, its frame size and its */ \
  /* calibration (image u = su x tangent x + ou, v = sv x tangent y + ov). */                          \
  X(TrackedCamera, 119, App, One, ,                                                                    \
    F(uint8_t, present) S(path, 4096) F(uint32_t, width) F(uint32_t, height) F(float, su) F(float, ou)  \
        F(float, sv) F(float, ov))

// The records that appear inside messages.
#define VRSIM_RECORDS(R)                                                                              \
  VRSIM_RUNTIME_SERVICE_RECORDS(R)                                                                    \
  R(WireEvent, F(uint8_t, has) F(uint32_t, type) F(uint32_t, device) F(float, age) F(EventData, data)) \
  R(TrackedPose, F(Mat34, pose) F(Vec3, velocity) F(Vec3, angularVelocity) F(uint32_t, result)          \
                     F(uint8_t, valid) F(uint8_t, connected))                                          \
  R(Plane, F(uint32_t, offset) F(uint32_t, stride))

#define VRSIM_OPS(X)                                                                                  \
  X(Hello, 1, Greeting, One, F(uint32_t, appType) F(uint32_t, version), F(uint32_t, error))            \
  /* A reply longer than kCtlChunk goes as several chunks, all but the last with `more` set. */        \
  X(Control, 2, Anyone, Own, L(std::string, args, 64), F(uint8_t, more) F(uint8_t, ok) S(text, kMaxPacket)) \
  X(StatePage, 3, App, One, , F(uint8_t, given) F(uint32_t, slot))                                     \
  /* A line for the runtime's log. */                                                                  \
  X(Note, 4, App, One, S(line, 256), )                                                                 \
                                                                                                       \
  X(PollEvent, 10, App, One, , F(WireEvent, event))                                                    \
  X(AckQuit, 11, App, One, , )                                                                         \
  X(Poses, 12, App, One, F(uint32_t, origin) F(float, predict) F(uint32_t, count),                     \
    L(TrackedPose, poses, 64))                                                                         \
  X(EyeToHead, 13, App, One, F(uint32_t, eye), F(Mat34, transform))                                    \
  X(Vsync, 14, App, One, , F(uint8_t, ok) F(float, seconds) F(uint64_t, frame))                        \
  X(FloatProp, 15, App, One, F(uint32_t, device) F(uint32_t, prop), F(uint32_t, error) F(float, value)) \
  /* 32767: OpenVR's longest property string without its terminating zero. */                          \
  X(StringProp, 16, App, One, F(uint32_t, device) F(uint32_t, prop),                                   \
    F(uint32_t, error) S(value, 32767))                                                                \
  X(IndexForRole, 17, App, One, F(uint32_t, role), F(uint32_t, index))                                 \
  X(RoleForIndex, 18, App, One, F(uint32_t, index), F(uint32_t, role))                                 \
  X(DeviceClass, 19, App, One, F(uint32_t, index), F(uint32_t, deviceClass))                           \
  X(Connected, 20, App, One, F(uint32_t, index), F(uint8_t, connected))                                \
                                                                                                       \
  X(Find, 30, App, One, S(key, 4096), F(uint32_t, error) F(uint64_t, handle))                          \
  X(Create, 31, App, One, S(key, 4096) S(name, 4096), F(uint32_t, error) F(uint64_t, handle))          \
  X(Destroy, 32, App, One, F(uint64_t, handle), F(uint32_t, error))                                    \
  X(SetFlag, 33, App, One, F(uint64_t, handle) F(uint32_t, flag) F(uint8_t, on), F(uint32_t, error))   \
  X(GetFlags, 34, App, One, F(uint64_t, handle), F(uint32_t, error) F(uint32_t, flags))                \
  X(SetWidth, 35, App, One, F(uint64_t, handle) F(float, metres), F(uint32_t, error))                  \
  X(GetWidth, 36, App, One, F(uint64_t, handle), F(uint32_t, error) F(float, metres))                  \
  X(SetTransform, 37, App, One, F(uint64_t, handle) F(uint32_t, origin) F(Mat34, transform),           \
    F(uint32_t, error))                                                                                \
  X(CoordTransform, 38, App, One, F(uint64_t, handle) F(uint32_t, origin) F(float, x) F(float, y),     \
    F(uint32_t, error) F(Mat34, transform))                                                            \
  X(Show, 39, App, One, F(uint64_t, handle) F(uint8_t, visible), F(uint32_t, error))                   \
  X(IsVisible, 40, App, One, F(uint64_t, handle), F(uint8_t, visible))                                 \
  X(GetMouseScale, 41, App, One, F(uint64_t, handle), F(uint32_t, error) F(float, width) F(float, height)) \
  X(SetMouseScale, 42, App, One, F(uint64_t, handle) F(float, width) F(float, height), F(uint32_t, error)) \
  X(SetTexture, 43, App, One, F(uint64_t, handle) F(uint64_t, texture) F(int32_t, type) F(int32_t, colorSpace), \
    F(uint32_t, error))                                                                                \
  X(GetTextureSize, 44, App, One, F(uint64_t, handle),                                                 \
    F(uint32_t, error) F(uint32_t, width) F(uint32_t, height))                                         \
  X(DashboardVisible, 45, App, One, , F(uint8_t, visible))                                             \
  X(PollOverlayEvent, 47, App, One, F(uint64_t, handle), F(WireEvent, event))                          \
  X(SetBounds, 48, App, One, F(uint64_t, handle) F(float, uMin) F(float, vMin) F(float, uMax) F(float, vMax), \
    F(uint32_t, error))                                                                                \
  X(SetInputMethod, 49, App, One, F(uint64_t, handle) F(uint32_t, method), F(uint32_t, error))         \
  X(CreateDashboard, 50, App, One, S(key, 4096) S(name, 4096),                                         \
    F(uint32_t, error) F(uint64_t, main) F(uint64_t, thumbnail))                                       \
  /* The key of a dashboard overlay, or "". */                                                         \
  X(ShowDashboard, 51, App, One, S(key, 4096), )                                                       \
                                                                                                       \
  /* A DMA-buf import; its descriptor comes with the request. */                                      \
  X(Import, 60, App, One,                                                                              \
    F(uint32_t, appType) F(uint32_t, width) F(uint32_t, height) F(uint32_t, depth) F(uint32_t, mips)   \
        F(uint32_t, layers) F(uint32_t, samples) F(uint32_t, format) F(uint64_t, modifier)             \
            L(Plane, planes, kMaxWirePlanes),                                                          \
    F(uint8_t, ok) F(uint64_t, handle))                                                                \
  X(Unref, 61, App, One, F(uint64_t, handle), F(uint8_t, ok))                                          \
  VRSIM_RUNTIME_SERVICE_OPS(X)                                                                         \
                                                                                                       \
  X(SourceHandle, 70, App, One, S(path, 4096), F(uint32_t, error) F(uint64_t, handle))                 \
  X(ComponentState, 71, App, One,                                                                      \
    S(model, 4096) S(component, 4096) F(uint64_t, devicePath) F(uint8_t, wheel),                       \
    F(uint8_t, ok) F(Mat34, renderModel) F(Mat34, local) F(uint32_t, properties))                      \
                                                                                                       \
  /* The camera stand-in: one connection per open device. error is an errno, 0 when opened (the */    \
  /* camera ring's descriptor then comes with the reply). A note has no reply; its mode is 0 */        \
  /* (open), 1 (mmap) or 2 (read). */                                                                  \
  X(CameraOpen, 80, Camera, One, S(path, 4096), F(uint32_t, error))                                    \
  X(CameraNote, 81, Camera, Own, F(uint32_t, mode) F(uint32_t, buffers) F(uint64_t, delivered), )

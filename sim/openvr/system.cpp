// IVRSystem: tracking, display timing, device properties and events. Poses, vsync timing and
// "no event waits" come from the runtime's state page when it has one; everything else, and those
// when the page cannot answer, is a request to vrsim. When the runtime does not answer, every call
// returns what the SDK returns without a server: invalid poses, no event, zero values and
// TrackedProp_CouldNotContactServer.
#include <cstring>
#include <vector>

#include "client.h"
#include "interface_bases.h"
#include "names.h"

namespace vrsim {
namespace {

vr::HmdMatrix34_t identity34() {
  vr::HmdMatrix34_t m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 1;
  return m;
}

// Fills the matrix row by row, 12 floats in all. It reports no error itself, so the caller must
// check the Reader before using the result.
void readMatrix(Reader& r, vr::HmdMatrix34_t& m) {
  for (auto& row : m.m)
    for (float& v : row) v = r.f32();
}

// Shared by the float and string getters, whose requests differ only in the operation.
Writer propertyRequest(vr::TrackedDeviceIndex_t index, vr::ETrackedDeviceProperty prop) {
  Writer w;
  w.u32(index);
  w.u32(static_cast<uint32_t>(prop));
  return w;
}

// One u32 argument, one u32 answer; `fallback` when the call fails.
uint32_t askU32(Op op, uint32_t arg, uint32_t fallback) {
  Writer w;
  w.u32(arg);
  std::string reply;
  if (!call(op, w, reply)) return fallback;
  Reader r(reply.data(), reply.size());
  uint32_t v = r.u32();
  return r.done() ? v : fallback;
}

// Has no data members, so one static instance serves all callers. Where a method uses the state
// page, it does so in an inner block, which ends the PageAccess before any request goes out.
struct System : IVRSystemBase {
  vr::HmdMatrix34_t GetEyeToHeadTransform(vr::EVREye eEye) override {
    Writer w;
    w.u32(static_cast<uint32_t>(eEye));
    std::string reply;
    vr::HmdMatrix34_t m = identity34();
    if (!call(OpEyeToHead, w, reply)) return m;
    Reader r(reply.data(), reply.size());
    // Decoded apart from the identity fallback, so a reply cut short cannot leave a half-read
    // matrix in the result.
    vr::HmdMatrix34_t got;
    readMatrix(r, got);
    return r.done() ? got : m;
  }

  bool GetTimeSinceLastVsync(float* pfSecondsSinceLastVsync, uint64_t* pulFrameCounter) override {
    {
      PageAccess p;
      // Locals take the values first because either output pointer may be null.
      float seconds;
      uint64_t frame;
      if (p.page && vsyncFromPage(*p.page, monoNs(), seconds, frame)) {
        if (pfSecondsSinceLastVsync) *pfSecondsSinceLastVsync = seconds;
        if (pulFrameCounter) *pulFrameCounter = frame;
        return true;
      }
    }
    std::string reply;
    if (!call(OpVsync, Writer{}, reply)) return false;
    Reader r(reply.data(), reply.size());
    // All three fields are read before `ok` is tested, because done() judges the reply as a whole.
    bool ok = r.u8() != 0;
    float seconds = r.f32();
    uint64_t frame = r.u64();
    if (!r.done() || !ok) return false;
    if (pfSecondsSinceLastVsync) *pfSecondsSinceLastVsync = seconds;
    if (pulFrameCounter) *pulFrameCounter = frame;
    return true;
  }

  void GetDeviceToAbsoluteTrackingPose(vr::ETrackingUniverseOrigin eOrigin, float fPredictedSecondsToPhotonsFromNow,
                                       vr::TrackedDevicePose_t* poses, uint32_t count) override {
    if (!poses) return;
    // Clamped before the memset, so entries past the SDK's maximum stay as the caller had them.
    if (count > vr::k_unMaxTrackedDeviceCount) count = vr::k_unMaxTrackedDeviceCount;
    // The defaults go in first: each later return without an answer then leaves invalid,
    // disconnected poses instead of old contents.
    std::memset(poses, 0, sizeof(vr::TrackedDevicePose_t) * count);
    for (uint32_t i = 0; i < count; i++) poses[i].eTrackingResult = vr::TrackingResult_Uninitialized;
    {
      PageAccess p;
      if (p.page && posesFromPage(*p.page, monoNs(), fPredictedSecondsToPhotonsFromNow, poses, count)) return;
    }
    Writer w;
    w.u32(static_cast<uint32_t>(eOrigin));
    w.f32(fPredictedSecondsToPhotonsFromNow);
    w.u32(count);
    std::string reply;
    if (!call(OpPoses, w, reply)) return;
    Reader r(reply.data(), reply.size());
    uint32_t n = r.u32();
    // `n` comes from the reply and sizes the vector, so it is held to `count` before anything is
    // allocated. A smaller number is accepted: with a count of 64 and 3 poses sent, entries 3 to
    // 63 keep their defaults.
    if (!r.ok || n > count) return;
    std::vector<vr::TrackedDevicePose_t> got(n);
    for (vr::TrackedDevicePose_t& p : got) {
      readMatrix(r, p.mDeviceToAbsoluteTracking);
      for (float& v : p.vVelocity.v) v = r.f32();
      for (float& v : p.vAngularVelocity.v) v = r.f32();
      p.eTrackingResult = static_cast<vr::ETrackingResult>(r.u32());
      p.bPoseIsValid = r.u8() != 0;
      p.bDeviceIsConnected = r.u8() != 0;
    }
    if (!r.done()) return;
    // Copied only once the whole reply has been accepted, so the caller never receives poses from
    // a truncated one.
    for (uint32_t i = 0; i < n; i++) poses[i] = got[i];
  }

  vr::TrackedDeviceIndex_t GetTrackedDeviceIndexForControllerRole(vr::ETrackedControllerRole role) override {
    // The fallback is the invalid index and not 0, since 0 is the headset.
    return askU32(OpIndexForRole, static_cast<uint32_t>(role), vr::k_unTrackedDeviceIndexInvalid);
  }

  vr::ETrackedControllerRole GetControllerRoleForTrackedDeviceIndex(vr::TrackedDeviceIndex_t index) override {
    return static_cast<vr::ETrackedControllerRole>(askU32(OpRoleForIndex, index, vr::TrackedControllerRole_Invalid));
  }

  vr::ETrackedDeviceClass GetTrackedDeviceClass(vr::TrackedDeviceIndex_t index) override {
    return static_cast<vr::ETrackedDeviceClass>(askU32(OpDeviceClass, index, vr::TrackedDeviceClass_Invalid));
  }

  bool IsTrackedDeviceConnected(vr::TrackedDeviceIndex_t index) override {
    Writer w;
    w.u32(index);
    std::string reply;
    if (!call(OpConnected, w, reply)) return false;
    Reader r(reply.data(), reply.size());
    bool connected = r.u8() != 0;
    // A malformed reply counts as not connected, just like a failed call.
    return r.done() && connected;
  }

  float GetFloatTrackedDeviceProperty(vr::TrackedDeviceIndex_t index, vr::ETrackedDeviceProperty prop,
                                      vr::ETrackedPropertyError* pError) override {
    Writer w = propertyRequest(index, prop);
    std::string reply;
    // Stays in place unless a complete reply arrives, which keeps "no answer" apart from an error
    // that vrsim reported.
    vr::ETrackedPropertyError error = vr::TrackedProp_CouldNotContactServer;
    float value = 0;
    if (call(OpFloatProp, w, reply)) {
      Reader r(reply.data(), reply.size());
      uint32_t e = r.u32();
      float v = r.f32();
      if (r.done()) {
        error = static_cast<vr::ETrackedPropertyError>(e);
        // A value that comes with an error code is dropped, so the caller sees 0.
        value = e == vr::TrackedProp_Success ? v : 0;
      }
    }
    if (pError) *pError = error;
    return value;
  }

  // As the SDK: the size the value needs with its terminating zero; the value is copied only when it
  // fits (else TrackedProp_BufferTooSmall).
  uint32_t GetStringTrackedDeviceProperty(vr::TrackedDeviceIndex_t index, vr::ETrackedDeviceProperty prop,
                                          char* pchValue, uint32_t unBufferSize,
                                          vr::ETrackedPropertyError* pError) override {
    Writer w = propertyRequest(index, prop);
    std::string reply;
    vr::ETrackedPropertyError error = vr::TrackedProp_CouldNotContactServer;
    // Remains 0 on failure, except when the buffer is too small: then the returned size tells the
    // caller how much to allocate.
    uint32_t needed = 0;
    // Done before the request, so a buffer with room for it holds a terminated string even when no
    // value is copied.
    if (pchValue && unBufferSize > 0) pchValue[0] = '\0';
    if (call(OpStringProp, w, reply)) {
      Reader r(reply.data(), reply.size());
      uint32_t e = r.u32();
      std::string value = r.str(vr::k_unMaxPropertyStringSize - 1);
      if (r.done()) {
        error = static_cast<vr::ETrackedPropertyError>(e);
        if (e == vr::TrackedProp_Success) {
          // For "abc" this is 4: a buffer of 4 receives the text and its zero, while a buffer of 3
          // or a null pointer gets TrackedProp_BufferTooSmall and the result 4.
          needed = static_cast<uint32_t>(value.size()) + 1;
          if (pchValue && unBufferSize >= needed) {
            std::memcpy(pchValue, value.c_str(), needed);
          } else {
            error = vr::TrackedProp_BufferTooSmall;
          }
        }
      }
    }
    if (pError) *pError = error;
    return needed;
  }

  bool PollNextEvent(vr::VREvent_t* pEvent, uint32_t uncbVREvent) override {
    // The SDK refuses a record of another size: its layout would not match.
    if (!pEvent || uncbVREvent != sizeof(vr::VREvent_t)) return false;
    {
      // Only a queued event is worth a round trip.
      PageAccess p;
      // Returns early only when a page exists and its count is zero. Without a page vrsim is
      // always asked, and a nonzero count is just a hint: the reply decides whether an event is
      // delivered.
      if (p.page && eventsPendingFor(*p.page, p.slot) == 0) return false;
    }
    std::string reply;
    return call(OpPollEvent, Writer{}, reply) && eventFromReply(reply, *pEvent);
  }

  const char* GetEventTypeNameFromEnum(vr::EVREventType eType) override { return eventTypeName(eType); }

  void AcknowledgeQuit_Exiting() override {
    // call needs somewhere to put the reply, but the method has no result to report, so it is
    // dropped.
    std::string reply;
    call(OpAckQuit, Writer{}, reply);
  }
};

}  // namespace

// The object is made on first use, with initialisation that C++ keeps thread-safe, and every call
// returns the same pointer. Callers do not own it and must not delete it.
vr::IVRSystem* systemInterface() {
  static System s;
  return &s;
}

}  // namespace vrsim

// IVRSystem: tracking, display timing, device properties and events. Poses, vsync timing and
// "no event waits" come from the runtime's state page when it has one; everything else, and those
// when the page cannot answer, is a request to vrsim. When the runtime does not answer, every call
// returns what the SDK returns without a server: invalid poses, no event, zero values and
// TrackedProp_CouldNotContactServer.
#include <cstring>

#include "client.h"
#include "interface_bases.h"
#include "names.h"

namespace vrsim {
namespace {

// The braces zero all twelve elements, so only the diagonal needs setting and the translation
// column stays 0.
vr::HmdMatrix34_t identity34() {
  vr::HmdMatrix34_t m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 1;
  return m;
}

struct System : IVRSystemBase {
  vr::HmdMatrix34_t GetEyeToHeadTransform(vr::EVREye eEye) override {
    EyeToHeadReply a;
    // Without an answer the caller gets the identity, a usable transform with no rotation or
    // offset, rather than a matrix of zeros.
    return ask(EyeToHeadRequest{static_cast<uint32_t>(eEye)}, a) ? fromWire(a.transform) : identity34();
  }

  // Works in local variables and writes the caller's outputs only on success, so a false return
  // leaves both untouched. Either pointer may be null.
  bool GetTimeSinceLastVsync(float* pfSecondsSinceLastVsync, uint64_t* pulFrameCounter) override {
    float seconds = 0;
    uint64_t frame = 0;
    bool got;
    {
      // The inner block ends the page access before the request below goes out.
      PageAccess p;
      got = p.page && vsyncFromPage(*p.page, monoNs(), seconds, frame);
    }
    if (!got) {
      VsyncReply a;
      // Two cases fail alike here: no reply at all, and a reply that says it has no timing.
      if (!ask(VsyncRequest{}, a) || !a.ok) return false;
      seconds = a.seconds;
      frame = a.frame;
    }
    if (pfSecondsSinceLastVsync) *pfSecondsSinceLastVsync = seconds;
    if (pulFrameCounter) *pulFrameCounter = frame;
    return true;
  }

  void GetDeviceToAbsoluteTrackingPose(vr::ETrackingUniverseOrigin eOrigin, float fPredictedSecondsToPhotonsFromNow,
                                       vr::TrackedDevicePose_t* poses, uint32_t count) override {
    if (!poses) return;
    // The clamp comes before the memset, so an oversized count clears and fills no more than the
    // SDK's maximum; entries past that are left as they were.
    if (count > vr::k_unMaxTrackedDeviceCount) count = vr::k_unMaxTrackedDeviceCount;
    // Filling in the defaults first lets each later return leave well-defined poses, marked
    // invalid and disconnected.
    std::memset(poses, 0, sizeof(vr::TrackedDevicePose_t) * count);
    // Zero is not one of the tracking result values, so the cleared field needs an explicit one.
    for (uint32_t i = 0; i < count; i++) poses[i].eTrackingResult = vr::TrackingResult_Uninitialized;
    {
      PageAccess p;
      if (p.page && posesFromPage(*p.page, monoNs(), fPredictedSecondsToPhotonsFromNow, poses, count)) return;
    }
    PosesReply a;
    // A reply with more poses than asked for is dropped whole, since copying it would run past the
    // caller's array.
    if (!ask(PosesRequest{static_cast<uint32_t>(eOrigin), fPredictedSecondsToPhotonsFromNow, count}, a) ||
        a.poses.size() > count)
      return;
    // A shorter reply is accepted: with a count of 5 and 3 poses received, entries 3 and 4 keep
    // the invalid defaults set above.
    for (size_t i = 0; i < a.poses.size(); i++) {
      const TrackedPose& got = a.poses[i];
      vr::TrackedDevicePose_t& p = poses[i];
      p.mDeviceToAbsoluteTracking = fromWire(got.pose);
      std::memcpy(p.vVelocity.v, got.velocity.data(), sizeof p.vVelocity.v);
      std::memcpy(p.vAngularVelocity.v, got.angularVelocity.data(), sizeof p.vAngularVelocity.v);
      p.eTrackingResult = static_cast<vr::ETrackingResult>(got.result);
      p.bPoseIsValid = got.valid != 0;
      p.bDeviceIsConnected = got.connected != 0;
    }
  }

  vr::TrackedDeviceIndex_t GetTrackedDeviceIndexForControllerRole(vr::ETrackedControllerRole role) override {
    IndexForRoleReply a;
    return ask(IndexForRoleRequest{static_cast<uint32_t>(role)}, a) ? a.index : vr::k_unTrackedDeviceIndexInvalid;
  }

  vr::ETrackedControllerRole GetControllerRoleForTrackedDeviceIndex(vr::TrackedDeviceIndex_t index) override {
    RoleForIndexReply a;
    return ask(RoleForIndexRequest{index}, a) ? static_cast<vr::ETrackedControllerRole>(a.role)
                                               : vr::TrackedControllerRole_Invalid;
  }

  vr::ETrackedDeviceClass GetTrackedDeviceClass(vr::TrackedDeviceIndex_t index) override {
    DeviceClassReply a;
    return ask(DeviceClassRequest{index}, a) ? static_cast<vr::ETrackedDeviceClass>(a.deviceClass)
                                              : vr::TrackedDeviceClass_Invalid;
  }

  bool IsTrackedDeviceConnected(vr::TrackedDeviceIndex_t index) override {
    ConnectedReply a;
    return ask(ConnectedRequest{index}, a) && a.connected;
  }

  float GetFloatTrackedDeviceProperty(vr::TrackedDeviceIndex_t index, vr::ETrackedDeviceProperty prop,
                                      vr::ETrackedPropertyError* pError) override {
    FloatPropReply a;
    // This error stands unless a reply arrives to replace it, so a failed request needs no branch
    // of its own.
    vr::ETrackedPropertyError error = vr::TrackedProp_CouldNotContactServer;
    float value = 0;
    if (ask(FloatPropRequest{index, static_cast<uint32_t>(prop)}, a)) {
      error = static_cast<vr::ETrackedPropertyError>(a.error);
      // A value that comes with an error is discarded, so callers who ignore the error read 0.
      value = a.error == vr::TrackedProp_Success ? a.value : 0;
    }
    if (pError) *pError = error;
    return value;
  }

  // As the SDK: the size the value needs with its terminating zero; the value is copied only when it
  // fits (else TrackedProp_BufferTooSmall).
  uint32_t GetStringTrackedDeviceProperty(vr::TrackedDeviceIndex_t index, vr::ETrackedDeviceProperty prop,
                                          char* pchValue, uint32_t unBufferSize,
                                          vr::ETrackedPropertyError* pError) override {
    StringPropReply a;
    vr::ETrackedPropertyError error = vr::TrackedProp_CouldNotContactServer;
    uint32_t needed = 0;
    // Clearing the buffer up front means that every failure below leaves an empty string, not
    // stale text.
    if (pchValue && unBufferSize > 0) pchValue[0] = '\0';
    if (ask(StringPropRequest{index, static_cast<uint32_t>(prop)}, a)) {
      error = static_cast<vr::ETrackedPropertyError>(a.error);
      if (a.error == vr::TrackedProp_Success) {
        // For "abc" this is 4. A 3-byte buffer then stays empty and the call reports
        // BufferTooSmall but still returns 4, so a caller can pass null and 0 first to learn the
        // size.
        needed = static_cast<uint32_t>(a.value.size()) + 1;
        if (pchValue && unBufferSize >= needed) {
          std::memcpy(pchValue, a.value.c_str(), needed);
        } else {
          error = vr::TrackedProp_BufferTooSmall;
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
      // A count of zero settles the call here. Otherwise, or without a page, the request below
      // decides, and it may still find no event.
      if (p.page && eventsPendingFor(*p.page, p.slot) == 0) return false;
    }
    PollEventReply a;
    return ask(PollEventRequest{}, a) && eventFromWire(a.event, *pEvent);
  }

  const char* GetEventTypeNameFromEnum(vr::EVREventType eType) override { return eventTypeName(eType); }

  void AcknowledgeQuit_Exiting() override {
    AckQuitReply a;
    ask(AckQuitRequest{}, a);
  }
};

}  // namespace

// The one instance is built on the first call, which C++ makes thread-safe, and is shared by all
// callers; they must not delete it.
vr::IVRSystem* systemInterface() {
  static System s;
  return &s;
}

}  // namespace vrsim

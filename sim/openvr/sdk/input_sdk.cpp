// The input action methods that only the SDK's header declares: the action manifest, set and
// action handles, and the actions' states. UpdateActionState fetches the state of every declared
// action at once; the Get*ActionData calls answer from that copy until the next update, as the
// interface promises.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app_path.h"
#include "client.h"
#include "interface_bases.h"

namespace vrsim::sdk_IVRInput {
namespace {

// The values of ActionState::type. Their order matters: analog actions are accepted as the range
// from kBoolean + 1 to kVector3, that is 1 to 3.
constexpr uint8_t kBoolean = 0, kVector3 = 3, kPose = 4, kVibration = 6;

// Guards both variables below. entriesOf reads them without locking, so its callers must already
// hold this.
std::mutex g_lock;
std::vector<ActionState> g_states;  // of the last successful update
uint32_t g_statesToken = 0;         // of the connection that gave them: a new one starts without

// The entries of `action` that the data calls read (of `device` only, unless it is 0), or the
// error for a handle of no declared action or of an action of another type.
vr::EVRInputError entriesOf(vr::VRActionHandle_t action, vr::VRInputValueHandle_t device, uint8_t minType,
                            uint8_t maxType, std::vector<ActionState>& out) {
  // Tells an unknown handle from an idle action: a known action with no active entry gives no
  // error and leaves `out` empty, which the data calls report as inactive.
  bool declared = false;
  // Handles and states belong to one connection. After a reconnect every lookup fails here until
  // an update succeeds.
  if (g_statesToken != initToken()) return vr::VRInputError_InvalidHandle;
  // An action can have several entries, one for each device bound to it. If two are active, device
  // 0 yields both, while naming one device yields only that one.
  for (const ActionState& s : g_states) {
    if (s.action != action) continue;
    // Checked before the active flag, so a call of the wrong kind gets its error even while the
    // action is idle.
    if (s.type < minType || s.type > maxType) return vr::VRInputError_WrongType;
    declared = true;
    if (s.active && (device == vr::k_ulInvalidInputValueHandle || s.device == device)) out.push_back(s);
  }
  return declared ? vr::VRInputError_None : vr::VRInputError_InvalidHandle;
}

// Shared lookup behind the two handle getters: kind 0 names an action set, 1 an action. The output
// is zeroed before asking, so after any later failure the caller holds handle 0 and not a stale
// one.
vr::EVRInputError handleNamed(uint8_t kind, const char* name, uint64_t* out) {
  if (!name || !out) return vr::VRInputError_InvalidParam;
  *out = 0;
  ActionHandleReply a;
  if (!ask(ActionHandleRequest{kind, name}, a)) return vr::VRInputError_IPCError;
  if (a.error == vr::VRInputError_None) *out = a.handle;
  return static_cast<vr::EVRInputError>(a.error);
}

// Only the choice of device and the origin come from the last update's copy. The pose itself is
// fetched at the time of the call, so two calls between updates can return different poses.
vr::EVRInputError poseData(vr::VRActionHandle_t action, vr::ETrackingUniverseOrigin origin, float predict,
                           vr::InputPoseActionData_t* data, uint32_t size, vr::VRInputValueHandle_t device) {
  if (!data || size != sizeof *data) return vr::VRInputError_InvalidParam;
  *data = {};
  std::vector<ActionState> entries;
  vr::EVRInputError e;
  {
    // The entries are copied out, so the lock can be dropped before the pose query and doesn't
    // hold up other threads meanwhile.
    std::lock_guard<std::mutex> l(g_lock);
    e = entriesOf(action, device, kPose, kPose, entries);
  }
  // With no active entry the error is None and the data stays zeroed, so bActive is false.
  if (e != vr::VRInputError_None || entries.empty()) return e;
  uint32_t index = entries[0].deviceIndex;
  // Keeps the index inside the array below; a device without a valid index reads as an inactive
  // action.
  if (index >= vr::k_unMaxTrackedDeviceCount) return vr::VRInputError_None;
  vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
  // The query fills devices from 0 up, so reaching device 3 takes a count of 4, and the last
  // element is the one wanted.
  systemInterface()->GetDeviceToAbsoluteTrackingPose(origin, predict, poses, index + 1);
  data->bActive = true;
  data->activeOrigin = entries[0].origin;
  data->pose = poses[index];
  return vr::VRInputError_None;
}

}  // namespace

vr::EVRInputError SetActionManifestPath(const char* pchActionManifestPath) {
  if (!pchActionManifestPath || !*pchActionManifestPath) return vr::VRInputError_InvalidParam;
  // A relative "actions.json" in an application running from /opt/app is sent as
  // "/opt/app/actions.json".
  std::string path = applicationPath(pchActionManifestPath);
  if (path.empty()) return vr::VRInputError_InvalidParam;
  ActionManifestReply a;
  if (!ask(ActionManifestRequest{path}, a)) return vr::VRInputError_IPCError;
  return static_cast<vr::EVRInputError>(a.error);
}

vr::EVRInputError GetActionSetHandle(const char* pchActionSetName, vr::VRActionSetHandle_t* pHandle) {
  return handleNamed(0, pchActionSetName, pHandle);
}

vr::EVRInputError GetActionHandle(const char* pchActionName, vr::VRActionHandle_t* pHandle) {
  return handleNamed(1, pchActionName, pHandle);
}

vr::EVRInputError UpdateActionState(vr::VRActiveActionSet_t* pSets, uint32_t unSizeOfVRSelectedActionSet_t,
                                    uint32_t unSetCount) {
  // The size must match because the array is stepped through with this header's layout. A null
  // array is accepted only with a count of zero.
  if (unSizeOfVRSelectedActionSet_t != sizeof(vr::VRActiveActionSet_t) || unSetCount > 64 || (!pSets && unSetCount))
    return vr::VRInputError_InvalidParam;
  UpdateActionsRequest q;
  for (uint32_t i = 0; i < unSetCount; i++)
    q.sets.push_back({pSets[i].ulActionSet, pSets[i].ulRestrictedToDevice, pSets[i].ulSecondaryActionSet});
  UpdateActionsReply a;
  // Asked before the lock is taken, so data calls on other threads aren't blocked while the reply
  // is awaited.
  if (!ask(q, a)) return vr::VRInputError_IPCError;
  // A refused update leaves the previous states in place, and the data calls go on answering from
  // them.
  if (a.error == vr::VRInputError_None) {
    std::lock_guard<std::mutex> l(g_lock);
    // States and token change under one lock, so no reader can pair new states with an old
    // connection.
    g_states = std::move(a.states);
    g_statesToken = initToken();
  }
  return static_cast<vr::EVRInputError>(a.error);
}

// Over both hands: the pressed one's state, else the first bound one's.
vr::EVRInputError GetDigitalActionData(vr::VRActionHandle_t action, vr::InputDigitalActionData_t* pActionData,
                                       uint32_t unActionDataSize, vr::VRInputValueHandle_t ulRestrictToDevice) {
  if (!pActionData || unActionDataSize != sizeof *pActionData) return vr::VRInputError_InvalidParam;
  *pActionData = {};
  std::lock_guard<std::mutex> l(g_lock);
  std::vector<ActionState> entries;
  vr::EVRInputError e = entriesOf(action, ulRestrictToDevice, kBoolean, kBoolean, entries);
  if (e != vr::VRInputError_None || entries.empty()) return e;
  // If no entry is pressed, the first one stays chosen, and the changed flag and time are its own.
  // With the left released and the right pressed, all fields come from the right; values of two
  // devices are never mixed.
  const ActionState* chosen = &entries[0];
  for (const ActionState& s : entries)
    if (s.state) {
      chosen = &s;
      break;
    }
  pActionData->bActive = true;
  pActionData->activeOrigin = chosen->origin;
  pActionData->bState = chosen->state != 0;
  pActionData->bChanged = chosen->changed != 0;
  pActionData->fUpdateTime = chosen->updateTime;
  return vr::VRInputError_None;
}

// Over both hands: the one deflected farthest.
vr::EVRInputError GetAnalogActionData(vr::VRActionHandle_t action, vr::InputAnalogActionData_t* pActionData,
                                      uint32_t unActionDataSize, vr::VRInputValueHandle_t ulRestrictToDevice) {
  if (!pActionData || unActionDataSize != sizeof *pActionData) return vr::VRInputError_InvalidParam;
  *pActionData = {};
  std::lock_guard<std::mutex> l(g_lock);
  std::vector<ActionState> entries;
  vr::EVRInputError e = entriesOf(action, ulRestrictToDevice, kBoolean + 1, kVector3, entries);
  if (e != vr::VRInputError_None || entries.empty()) return e;
  const ActionState* chosen = &entries[0];
  // The squared length is enough for comparing and needs no root: (0.6, 0.6, 0) gives 0.72 and
  // beats (0.8, 0, 0) with 0.64. On a tie the earlier entry stays.
  auto size = [](const ActionState& s) { return s.x * s.x + s.y * s.y + s.z * s.z; };
  for (const ActionState& s : entries)
    if (size(s) > size(*chosen)) chosen = &s;
  pActionData->bActive = true;
  pActionData->activeOrigin = chosen->origin;
  pActionData->x = chosen->x;
  pActionData->y = chosen->y;
  pActionData->z = chosen->z;
  // The deltas are those of the chosen device, not the difference from what the previous call
  // returned, which may have come from the other hand.
  pActionData->deltaX = chosen->dx;
  pActionData->deltaY = chosen->dy;
  pActionData->deltaZ = chosen->dz;
  pActionData->fUpdateTime = chosen->updateTime;
  return vr::VRInputError_None;
}

vr::EVRInputError GetPoseActionDataRelativeToNow(vr::VRActionHandle_t action, vr::ETrackingUniverseOrigin eOrigin,
                                                 float fPredictedSecondsFromNow, vr::InputPoseActionData_t* pActionData,
                                                 uint32_t unActionDataSize, vr::VRInputValueHandle_t ulRestrictToDevice) {
  return poseData(action, eOrigin, fPredictedSecondsFromNow, pActionData, unActionDataSize, ulRestrictToDevice);
}

// vrsim renders no frames: the next frame's pose is the present one.
vr::EVRInputError GetPoseActionDataForNextFrame(vr::VRActionHandle_t action, vr::ETrackingUniverseOrigin eOrigin,
                                                vr::InputPoseActionData_t* pActionData, uint32_t unActionDataSize,
                                                vr::VRInputValueHandle_t ulRestrictToDevice) {
  return poseData(action, eOrigin, 0, pActionData, unActionDataSize, ulRestrictToDevice);
}

// Accepted for a vibration action: the simulated controllers have nothing to feel.
vr::EVRInputError TriggerHapticVibrationAction(vr::VRActionHandle_t action, float fStartSecondsFromNow,
                                               float fDurationSeconds, float fFrequency, float fAmplitude,
                                               vr::VRInputValueHandle_t ulRestrictToDevice) {
  (void)fStartSecondsFromNow, (void)fDurationSeconds, (void)fFrequency, (void)fAmplitude;
  // Only the handle and type are checked, against the last update's copy. The collected entries
  // are dropped, so an action with no active device is accepted too.
  std::lock_guard<std::mutex> l(g_lock);
  std::vector<ActionState> entries;
  return entriesOf(action, ulRestrictToDevice, kVibration, kVibration, entries);
}

vr::EVRInputError GetActionOrigins(vr::VRActionSetHandle_t actionSetHandle, vr::VRActionHandle_t digitalActionHandle,
                                   vr::VRInputValueHandle_t* originsOut, uint32_t originOutCount) {
  if (!originsOut || originOutCount == 0) return vr::VRInputError_InvalidParam;
  // Clears every slot first, so unused ones read as 0. Two origins in four slots leave the last
  // two 0; with a single slot the second origin is dropped without an error.
  std::memset(originsOut, 0, sizeof *originsOut * originOutCount);
  ActionOriginsReply a;
  if (!ask(ActionOriginsRequest{actionSetHandle, digitalActionHandle}, a)) return vr::VRInputError_IPCError;
  for (size_t i = 0; i < a.origins.size() && i < originOutCount; i++) originsOut[i] = a.origins[i];
  return static_cast<vr::EVRInputError>(a.error);
}

// Joins the requested parts with single spaces, in the fixed order hand, controller, input. The
// buffer holds an empty string from the start, so it is a valid string after any error past the
// parameter check.
vr::EVRInputError GetOriginLocalizedName(vr::VRInputValueHandle_t origin, char* pchNameArray, uint32_t unNameArraySize,
                                         int32_t unStringSectionsToInclude) {
  if (!pchNameArray || unNameArraySize == 0) return vr::VRInputError_InvalidParam;
  pchNameArray[0] = '\0';
  OriginInfoReply a;
  if (!ask(OriginInfoRequest{origin}, a)) return vr::VRInputError_IPCError;
  if (a.error != vr::VRInputError_None) return static_cast<vr::EVRInputError>(a.error);
  std::string name;
  // As unsigned bits, -1 has every bit set and so selects all three parts.
  uint32_t bits = static_cast<uint32_t>(unStringSectionsToInclude);
  for (auto [bit, part] : {std::pair{uint32_t(vr::VRInputString_Hand), &a.hand},
                           std::pair{uint32_t(vr::VRInputString_ControllerType), &a.controller},
                           std::pair{uint32_t(vr::VRInputString_InputSource), &a.input}})
    if ((bits & bit) && !part->empty()) name += (name.empty() ? "" : " ") + *part;
  // The terminator needs room too: a name of 9 characters takes a buffer of 10. A name that
  // doesn't fit is not cut short.
  if (name.size() + 1 > unNameArraySize) return vr::VRInputError_BufferTooSmall;
  std::memcpy(pchNameArray, name.c_str(), name.size() + 1);
  return vr::VRInputError_None;
}

vr::EVRInputError GetOriginTrackedDeviceInfo(vr::VRInputValueHandle_t origin, vr::InputOriginInfo_t* pOriginInfo,
                                             uint32_t unOriginInfoSize) {
  if (!pOriginInfo || unOriginInfoSize != sizeof *pOriginInfo) return vr::VRInputError_InvalidParam;
  *pOriginInfo = {};
  // Index 0 is the headset, so a zeroed field would name a real device if the request failed.
  pOriginInfo->trackedDeviceIndex = vr::k_unTrackedDeviceIndexInvalid;
  OriginInfoReply a;
  if (!ask(OriginInfoRequest{origin}, a)) return vr::VRInputError_IPCError;
  if (a.error != vr::VRInputError_None) return static_cast<vr::EVRInputError>(a.error);
  pOriginInfo->devicePath = a.devicePath;
  pOriginInfo->trackedDeviceIndex = a.deviceIndex;
  // Copies at most one byte less than the field holds. The last byte stays zero from the clearing
  // above, so a longer name is cut but still terminated.
  std::strncpy(pOriginInfo->rchRenderModelComponentName, a.component.c_str(),
               sizeof pOriginInfo->rchRenderModelComponentName - 1);
  return vr::VRInputError_None;
}

}  // namespace vrsim::sdk_IVRInput

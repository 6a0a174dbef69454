// The system methods that only the SDK's header declares and vrsim simulates: the integer device
// properties overlay applications read (device class, controller role), from the scene.
#include "interface_bases.h"

#include "client.h"

namespace vrsim::sdk_IVRSystem {

int32_t GetInt32TrackedDeviceProperty(vr::TrackedDeviceIndex_t unDeviceIndex, vr::ETrackedDeviceProperty prop,
                                      vr::ETrackedPropertyError* pError) {
  vr::IVRSystem* system = systemInterface();
  vr::ETrackedPropertyError error = vr::TrackedProp_Success;
  int32_t value = 0;
  vr::ETrackedDeviceClass deviceClass = system->GetTrackedDeviceClass(unDeviceIndex);
  if (deviceClass == vr::TrackedDeviceClass_Invalid) {
    error = vr::TrackedProp_InvalidDevice;
  } else if (prop == vr::Prop_DeviceClass_Int32) {
    value = deviceClass;
  } else if (prop == vr::Prop_ControllerRoleHint_Int32 && deviceClass == vr::TrackedDeviceClass_Controller) {
    value = system->GetControllerRoleForTrackedDeviceIndex(unDeviceIndex);
  } else {
    error = vr::TrackedProp_UnknownProperty;
  }
  if (pError) *pError = error;
  return value;
}

}  // namespace vrsim::sdk_IVRSystem

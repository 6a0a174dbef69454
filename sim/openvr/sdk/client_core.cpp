// The runtime module's entry point: the OpenVR SDK's libopenvr_api loads this library as the
// runtime's bin/<platform>/vrclient.so and asks its VRClientCoreFactory for "IVRClientCore_003".
#include <openvr.h>
// The SDK's declaration of the interface between its library and the runtime module.
#include <ivrclientcore.h>

#include <cstring>

#include "client.h"
#include "names.h"

namespace vrsim {
namespace {

struct ClientCore : vr::IVRClientCore {
  vr::EVRInitError Init(vr::EVRApplicationType eApplicationType, const char*) override {
    uint32_t token = 0;
    return initRuntime(eApplicationType, token);
  }
  void Cleanup() override { shutdownRuntime(); }
  vr::EVRInitError IsInterfaceVersionValid(const char* pchInterfaceVersion) override {
    return interfaceVersionValid(pchInterfaceVersion) ? vr::VRInitError_None : vr::VRInitError_Init_InterfaceNotFound;
  }
  void* GetGenericInterface(const char* pchNameAndVersion, vr::EVRInitError* peError) override {
    return genericInterface(pchNameAndVersion, peError);
  }
  bool BIsHmdPresent() override { return runtimeAnswers(); }
  const char* GetEnglishStringForHmdError(vr::EVRInitError eError) override { return describeInitError(eError); }
  const char* GetIDForVRInitError(vr::EVRInitError eError) override { return initErrorSymbol(eError); }
};

}  // namespace
}  // namespace vrsim

extern "C" __attribute__((visibility("default"))) void* VRClientCoreFactory(const char* pInterfaceName,
                                                                           int* pReturnCode) {
  static vrsim::ClientCore core;
  bool known = pInterfaceName && std::strcmp(pInterfaceName, vr::IVRClientCore_Version) == 0;
  if (pReturnCode) *pReturnCode = known ? vr::VRInitError_None : vr::VRInitError_Init_InterfaceNotFound;
  return known ? static_cast<vr::IVRClientCore*>(&core) : nullptr;
}

// The exported entry points of libopenvr_api (the library is built with hidden visibility).
#include "client.h"
#include "names.h"

#define VRSIM_EXPORT __attribute__((visibility("default")))

extern "C" {

// The third argument is accepted but unused. The token starts at 0 and is returned whatever the
// error says, so a caller learns of a failure through peError, which may be null.
VRSIM_EXPORT uint32_t VR_InitInternal2(vr::EVRInitError* peError, vr::EVRApplicationType eApplicationType, const char*) {
  uint32_t token = 0;
  vr::EVRInitError error = vrsim::initRuntime(eApplicationType, token);
  if (peError) *peError = error;
  return token;
}

VRSIM_EXPORT void VR_ShutdownInternal() { vrsim::shutdownRuntime(); }

VRSIM_EXPORT bool VR_IsHmdPresent() { return vrsim::runtimeAnswers(); }

// Answers true without asking anything, unlike VR_IsHmdPresent, which asks whether the runtime
// answers. A true here therefore does not mean that VR_InitInternal2 will succeed.
VRSIM_EXPORT bool VR_IsRuntimeInstalled() { return true; }

VRSIM_EXPORT void* VR_GetGenericInterface(const char* pchInterfaceVersion, vr::EVRInitError* peError) {
  return vrsim::genericInterface(pchInterfaceVersion, peError);
}

VRSIM_EXPORT bool VR_IsInterfaceVersionValid(const char* pchInterfaceVersion) {
  return vrsim::interfaceVersionValid(pchInterfaceVersion);
}

VRSIM_EXPORT uint32_t VR_GetInitToken() { return vrsim::initToken(); }

VRSIM_EXPORT const char* VR_GetVRInitErrorAsSymbol(vr::EVRInitError error) { return vrsim::initErrorSymbol(error); }

VRSIM_EXPORT const char* VR_GetVRInitErrorAsEnglishDescription(vr::EVRInitError error) {
  return vrsim::describeInitError(error);
}

}  // extern "C"

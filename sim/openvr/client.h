// The client library's connection to vrsim: one per process, shared by every interface object.
#pragma once

#include <openvr.h>

#include <mutex>
#include <string>

#include "messages.h"
#include "state_page.h"
#include "wire.h"

namespace vrsim {

// No call waits longer than this for the runtime.
constexpr int kCallTimeoutMs = 200;

// Sends one request and waits for its reply (its payload, without the sequence number, goes to
// `reply`). False when the library is not connected, the runtime is gone (the connection is then
// closed for good) or no reply came in time (the connection stays; a late reply is discarded).
bool call(Op op, const Writer& payload, std::string& reply, int passFd = -1);

// Sends `request` and decodes its reply into `reply`; false when the call fails or the reply is
// malformed (`reply` is then not to be used).
template <class Request>
bool ask(const Request& request, typename Request::Reply& reply, int passFd = -1) {
  Writer w;
  encode(w, request);
  std::string bytes;
  return call(Request::kOp, w, bytes, passFd) && decoded(bytes, reply);
}

// An overlay request whose reply is just an error code: that error, or RequestFailed when the
// runtime gave no answer.
template <class Request>
vr::EVROverlayError overlayCall(const Request& request) {
  typename Request::Reply reply;
  return ask(request, reply) ? static_cast<vr::EVROverlayError>(reply.error) : vr::VROverlayError_RequestFailed;
}

// The event of a PollEvent or PollOverlayEvent reply; false when none came, leaving `out` as it was.
bool eventFromWire(const WireEvent& e, vr::VREvent_t& out);

inline Mat34 toWire(const vr::HmdMatrix34_t& m) {
  Mat34 out;
  for (int i = 0; i < 12; i++) out[i] = m.m[i / 4][i % 4];
  return out;
}

inline vr::HmdMatrix34_t fromWire(const Mat34& m) {
  vr::HmdMatrix34_t out;
  for (int i = 0; i < 12; i++) out.m[i / 4][i % 4] = m[i];
  return out;
}

// The runtime's state page (state_page.h), held under the connection's lock while this record
// lives: `page` is null when the runtime gave none (or $VRSIM_STATE_PAGE is 0), the library is not
// connected, or the runtime has gone. Each access first checks, without waiting, that the runtime
// has not hung up, so that the page never makes a vanished runtime look alive: a hang-up found here
// closes the connection as a failed call does. Make no call() while holding one.
struct PageAccess {
  PageAccess();
  PageAccess(const PageAccess&) = delete;
  PageAccess& operator=(const PageAccess&) = delete;

  std::unique_lock<std::mutex> lock;
  const StatePage* page = nullptr;
  uint32_t slot = kNoSlot;
};

// The runtime connection behind both entry points (the exported VR_* functions of the client
// library and the runtime module's IVRClientCore).
vr::EVRInitError initRuntime(vr::EVRApplicationType type, uint32_t& token);
void shutdownRuntime();
uint32_t initToken();
// Whether a runtime accepts connections at the socket path, without saying hello.
bool runtimeAnswers();
// The interface object of that exact version, or null (InterfaceNotFound, one line in vrsim's log).
void* genericInterface(const char* version, vr::EVRInitError* peError);
bool interfaceVersionValid(const char* version);
// OpenVR's English description, with why the connection failed when it did.
const char* describeInitError(vr::EVRInitError error);

// The interface objects, one each, living as long as the process.
vr::IVRSystem* systemInterface();
vr::IVROverlay* overlayInterface();
vr::IVRIPCResourceManagerClient* resourceInterface();
vr::IVRInput* inputInterface();
vr::IVRRenderModels* renderModelsInterface();
// Settings, applications, the play area, notifications and the tracked camera (runtime services).
vr::IVRSettings* settingsInterface();
vr::IVRApplications* applicationsInterface();
vr::IVRNotifications* notificationsInterface();
vr::IVRChaperone* chaperoneInterface();
vr::IVRChaperoneSetup* chaperoneSetupInterface();
vr::IVRTrackedCamera* trackedCameraInterface();

// Forgets the descriptors remembered for imported buffers (the connection ended).
void forgetImports();
// Closes the tracked camera's streaming services (the connection ended).
void forgetCameraStreams();

}  // namespace vrsim

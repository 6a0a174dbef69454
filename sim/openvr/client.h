// The client library's connection to vrsim: one per process, shared by every interface object.
#pragma once

#include <openvr.h>

#include <string>

#include "wire.h"

namespace vrsim {

// No call waits longer than this for the runtime.
constexpr int kCallTimeoutMs = 200;

// Sends one request and waits for its reply (its payload, without the sequence number, goes to
// `reply`). False when the library is not connected, the runtime is gone (the connection is then
// closed for good) or no reply came in time (the connection stays; a late reply is discarded).
bool call(Op op, const Writer& payload, std::string& reply, int passFd = -1);

// The interface objects, one each, living as long as the process.
vr::IVRSystem* systemInterface();
vr::IVROverlay* overlayInterface();
vr::IVRIPCResourceManagerClient* resourceInterface();
vr::IVRInput* inputInterface();
vr::IVRRenderModels* renderModelsInterface();

// Forgets the descriptors remembered for imported buffers (the connection ended).
void forgetImports();

}  // namespace vrsim

// Start-up after the lock, in order: SteamVR, the GPU context, the "pod" programs, the model, the
// first layout, the overlay, the video texture. Each failed step prints its line and stops with
// TryLater (the runtime may be back later) or SetupError (nothing a later start would mend).
#include <algorithm>
#include <cstdio>

#include "gizmod.h"
#include "log.h"
#include "log_event.h"
#include "pod_shaders.h"
#include "steamvr_watch.h"
#include "utf8.h"
#include "video.h"

namespace tzo::gizmod {

namespace {

// SteamVR's runtime and its three required interfaces; the input and render-model interfaces are
// optional.
Verdict connectSteamVR(Gizmod& g) {
  vr::EVRInitError err = vr::VRInitError_None;
  vr::VR_Init(&err, vr::VRApplication_Overlay);
  if (err != vr::VRInitError_None) {
    vr::VR_Shutdown();
    logging::say("gizmod", logging::Level::error, "VR_Init: %s",
                 vr::VR_GetVRInitErrorAsEnglishDescription(err));
    return stopWith(ExitCode::TryLater);
  }
  g.vrInited = true;
  auto get = [](const char* version) {
    vr::EVRInitError e = vr::VRInitError_None;
    void* p = vr::VR_GetGenericInterface(version, &e);
    return e == vr::VRInitError_None ? p : nullptr;
  };
  g.vrOverlay = static_cast<vr::IVROverlay*>(get(vr::IVROverlay_Version));
  g.vrSystem = static_cast<vr::IVRSystem*>(get(vr::IVRSystem_Version));
  g.vrIpc = static_cast<vr::IVRIPCResourceManagerClient*>(get(vr::IVRIPCResourceManagerClient_Version));
  if (!g.vrOverlay || !g.vrSystem || !g.vrIpc) {
    logging::say("gizmod", logging::Level::error, "OpenVR interfaces missing");
    return stopWith(ExitCode::SetupError);
  }
  g.vrInput = static_cast<vr::IVRInput*>(get(vr::IVRInput_Version));
  g.vrRenderModels = static_cast<vr::IVRRenderModels*>(get(vr::IVRRenderModels_Version));
  findHandSources(g.vrInput, g.hands);
  // Watched from the loop: either going away ends the daemon for a fresh start.
  g.steamvr = findSteamVR();
  return kGoOn;
}

bool linkPrograms(Gizmod& g) {
  if (!linkProgram(g.pod, std::string(kPodShaders[0].text), std::string(kPodShaders[1].text), "pod"))
    return false;
  for (int m = 0; m < kPodMaterials; m++)
    if (!linkProgram(g.podMaterial[m], std::string(kPodShaders[0].text), podFragmentFor(Material(m)), "pod")) return false;
  return true;
}

}  // namespace

Verdict Gizmod::startUp() {
  openIdleWait(idleWait, opt.spec, opt.orphanOk ? 0 : parentPid);
  if (Verdict v = connectSteamVR(*this); v.stop) return v;
  const Verdict failed = stopWith(ExitCode::SetupError);
  if (!gfx.init()) return failed;
  logging::say("gizmod", logging::Level::info, "gizmod: %s", gfx.renderer.c_str());
  if (!linkPrograms(*this)) return failed;
  if (!loadModel(opt.model, model)) return failed;

  spec = Spec{};
  GLint maxTexture = 0, maxRenderbuffer = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  specCheck.maxTexture = std::min(maxTexture, maxRenderbuffer);
  layout = makeLayout(spec.scale, spec.nanoScale);

  if (!createOverlay()) return stopWith(ExitCode::TryLater);
  if (!createVideo(video)) {
    logging::say("video", logging::Level::error, "video texture incomplete");
    return failed;
  }
  // Hand input: the sources "/user/hand/left" and "/user/hand/right" were looked up with SteamVR.

  periodNs = uint64_t(1e9 / double(std::max(opt.fps, 10.0f)));
  logging::say("gizmod", logging::Level::info, "gizmod: ready (%s)", logSafe(opt.key).c_str());
  logging::event("gizmod", "ready", {{"key", opt.key}});
  return kGoOn;
}

}  // namespace tzo::gizmod

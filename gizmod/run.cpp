// gizmod's life: the parent watch, signals and the single-instance lock, start-up in order, the
// main loop, and the orderly shut-down. Start-up failures end the process at once (the exit
// releases the lock, the runtime connection and the GPU); every exit after the loop has begun runs
// the shut-down, which leaves "ok": false in the status file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "gizmod.h"
#include "utf8.h"
#include "lock_file.h"
#include "paths.h"
#include "peers.h"
#include "pod_shaders.h"
#include "signals.h"
#include "video.h"

namespace {

// SteamVR's runtime and its three required interfaces; the input and render-model interfaces are
// optional.
bool connectSteamVR(Gizmod& g, int& code) {
  vr::EVRInitError err = vr::VRInitError_None;
  vr::VR_Init(&err, vr::VRApplication_Overlay);
  if (err != vr::VRInitError_None) {
    vr::VR_Shutdown();
    std::printf("VR_Init: %s\n", vr::VR_GetVRInitErrorAsEnglishDescription(err));
    code = 75;
    return false;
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
    std::printf("OpenVR interfaces missing\n");
    code = 1;
    return false;
  }
  g.vrInput = static_cast<vr::IVRInput*>(get(vr::IVRInput_Version));
  g.vrRenderModels = static_cast<vr::IVRRenderModels*>(get(vr::IVRRenderModels_Version));
  findHandSources(g.vrInput, g.hands);
  // Watched from the loop: either going away ends the daemon for a fresh start.
  g.vrserverPid = findPid("vrserver");
  g.vrcompositorPid = findPid("vrcompositor");
  return true;
}

}  // namespace

bool Gizmod::startUp(int& code) {
  if (!connectSteamVR(*this, code)) return false;
  code = 1;
  if (!gfx.init()) return false;
  std::printf("gizmod: %s\n", gfx.renderer.c_str());
  if (!linkProgram(pod, std::string(kPodShaders[0].text), std::string(kPodShaders[1].text), "pod"))
    return false;
  for (Program& p : podMaterial)
    if (!linkProgram(p, std::string(kPodShaders[0].text), podFragmentFor(int(&p - podMaterial)), "pod"))
      return false;
  if (!loadModel(opt.model, model)) return false;

  spec = Spec{};
  GLint maxTexture = 0, maxRenderbuffer = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  specCheck.maxTexture = std::min(maxTexture, maxRenderbuffer);
  layout = makeLayout(spec.scale, spec.nanoScale);

  if (!createOverlay()) {
    code = 75;
    return false;
  }
  if (!createVideo(video)) {
    std::printf("video texture incomplete\n");
    return false;
  }
  // Hand input: the sources "/user/hand/left" and "/user/hand/right" are looked up here.

  periodNs = uint64_t(1e9 / double(std::max(opt.fps, 10.0f)));
  std::printf("gizmod: ready (%s)\n", logSafe(opt.key).c_str());
  code = 0;
  return true;
}

void Gizmod::shutDown() {
  std::printf("gizmod: stopping\n");
  if (overlay) vrOverlay->DestroyOverlay(overlay);
  overlay = 0;
  freeTargets();
  writeStatus(false, frames, 0, 0);
  if (vrInited) vr::VR_Shutdown();
  vrInited = false;
  releaseVideo(video);
  releaseModel(model);
  if (pod.id) glDeleteProgram(pod.id);
  pod = {};
  for (Program& p : podMaterial) {
    if (p.id) glDeleteProgram(p.id);
    p = {};
  }
  gfx.teardown();
}

int runGizmod(const GizmodOptions& opts) {
  Gizmod g(opts);
  g.parentPid = int(getppid());
  if (!opts.orphanOk) watchParent(g.parentPid);
  installSignals();
  // stdout is usually a pipe or a log: every line must reach it whole.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // The daemons' own directory in shared memory is gone after a reboot: a status path inside it
  // gets its directories made. Any other status path's directory is the caller's to make.
  const std::string outDir = dirname(opts.out);
  if (outDir.rfind(std::string(kShmDir) + "/", 0) == 0 || outDir == kShmDir) mkdirs(outDir);
  g.lockPath = opts.out + ".lock";
  const std::string& lockPath = g.lockPath;
  FileLock lock = lockFile(lockPath);
  if (lock.fd < 0) {
    if (lock.held) {
      std::printf("another gizmod is running\n");
      return 75;
    }
    std::fprintf(stderr, "cannot open the lock file %s: %s\n", logSafe(lockPath).c_str(), lock.error.c_str());
    return 1;
  }
  g.lockFd = lock.fd;

  int code = 0;
  if (!g.startUp(code)) return code;
  g.loop();
  g.shutDown();
  close(g.lockFd);
  return g.exitCode;
}

// Calls through the client library to a running vrsim: the hot queries answered from the state
// page, the same queries over the socket ($VRSIM_STATE_PAGE=0), a plain round trip, and the
// submission of a 1440 x 1632 target drawn on llvmpipe (read-back into its memfd included).
// Prints p50, p99 and max in microseconds, and the caller's CPU time per call (what a waiting
// caller burns). Usage: vrsim_bench [CALLS [SUBMISSIONS]]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dma_target.h"
#include "gfx.h"
#include "sim_readback.h"
#include "vrsim_client.h"
#include "vrsim_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuUs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Times n calls of f; prints the wall-clock distribution and the mean CPU time per call.
template <typename F>
void bench(const char* what, int n, F f) {
  std::vector<double> us;
  us.reserve(n);
  double cpu0 = threadCpuUs();
  for (int i = 0; i < n; i++) {
    auto t0 = Clock::now();
    f();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  double cpu = (threadCpuUs() - cpu0) / n;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))]; };
  std::printf("%-52s n=%-6d p50 %8.1f us  p99 %8.1f us  max %8.1f us  cpu %6.1f us/call\n", what, n, at(0.5),
              at(0.99), us.back(), cpu);
}

// The queries an idle daemon makes every turn, and a call that always goes to vrsim.
void hotQueries(VrClient& vr, int calls, const char* how) {
  char name[96];
  vr::VREvent_t e;
  vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
  for (int i = 0; i < 1000; i++) vr.overlay->IsDashboardVisible();  // warm-up
  std::snprintf(name, sizeof name, "IsDashboardVisible (%s)", how);
  bench(name, calls, [&] { vr.overlay->IsDashboardVisible(); });
  std::snprintf(name, sizeof name, "PollNextEvent, none queued (%s)", how);
  bench(name, calls, [&] { vr.system->PollNextEvent(&e, sizeof e); });
  std::snprintf(name, sizeof name, "GetDeviceToAbsoluteTrackingPose 1 (%s)", how);
  bench(name, calls, [&] { vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0.02f, poses, 1); });
  std::snprintf(name, sizeof name, "GetDeviceToAbsoluteTrackingPose 64 (%s)", how);
  bench(name, calls, [&] {
    vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0.02f, poses, vr::k_unMaxTrackedDeviceCount);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 10000;
  int submissions = argc > 2 ? std::atoi(argv[2]) : 200;
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  Vrsim sim;
  if (!startVrsim(sim, makeScratchDir())) {
    std::fprintf(stderr, "vrsim did not start\n");
    return 1;
  }
  VrClient vr;
  if (initOverlayApp(vr) != vr::VRInitError_None) {
    std::fprintf(stderr, "VR_Init failed\n");
    return 1;
  }
  hotQueries(vr, calls, "state page");
  bench("GetTrackedDeviceIndexForControllerRole (socket)", calls,
        [&] { vr.system->GetTrackedDeviceIndexForControllerRole(vr::TrackedControllerRole_LeftHand); });
  vr::VR_Shutdown();
  setenv("VRSIM_STATE_PAGE", "0", 1);
  if (initOverlayApp(vr) != vr::VRInitError_None) {
    std::fprintf(stderr, "VR_Init without the state page failed\n");
    return 1;
  }
  hotQueries(vr, calls, "socket");

  Gfx gfx;
  DmaTarget target;
  if (!gfx.init() || !target.create(gfx, 1440, 1632)) return 1;
  vr::DmabufAttributes_t a = dmabufAttributes(target.fd, 1440, 1632, target.stride, target.offset);
  vr::VROverlayHandle_t overlay = 0;
  if (vr.overlay->CreateOverlay("bench.submit", "bench", &overlay) != vr::VROverlayError_None ||
      !vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &a, &target.handle))
    return 1;
  glBindFramebuffer(GL_FRAMEBUFFER, target.fb);
  glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  vr::Texture_t tex{reinterpret_cast<void*>(static_cast<uintptr_t>(target.handle)), vr::TextureType_SharedTextureHandle,
                    vr::ColorSpace_Gamma};
  bench("tzoSimReadBack 1440x1632 alone", submissions, [&] { tzoSimReadBack(target.fd); });
  bench("SetOverlayTexture 1440x1632 (with read-back)", submissions, [&] {
    if (vr.overlay->SetOverlayTexture(overlay, &tex) != vr::VROverlayError_None) std::abort();
  });
  releaseTarget(gfx, target, [&](uint64_t h) { vr.resources->UnrefResource(h); });
  vr::VR_Shutdown();
  gfx.teardown();
  stopVrsim(sim);
  return 0;
}

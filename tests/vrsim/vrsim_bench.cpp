// Round trips through the client library to a running vrsim: a typical small call, and the
// submission of a 1440 x 1632 target drawn on llvmpipe (read-back into its memfd included).
// Prints p50, p99 and max in microseconds. Usage: vrsim_bench [CALLS [SUBMISSIONS]]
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

void report(const char* what, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))]; };
  std::printf("%-44s n=%zu  p50 %8.1f us  p99 %8.1f us  max %8.1f us\n", what, us.size(), at(0.5), at(0.99), us.back());
}

template <typename F>
std::vector<double> timeEach(int n, F f) {
  std::vector<double> us;
  us.reserve(n);
  for (int i = 0; i < n; i++) {
    auto t0 = Clock::now();
    f();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  return us;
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
  for (int i = 0; i < 1000; i++) vr.overlay->IsDashboardVisible();  // warm-up
  report("IsDashboardVisible", timeEach(calls, [&] { vr.overlay->IsDashboardVisible(); }));
  vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
  report("GetDeviceToAbsoluteTrackingPose (64 poses)", timeEach(calls, [&] {
           vr.system->GetDeviceToAbsoluteTrackingPose(vr::TrackingUniverseStanding, 0.02f, poses,
                                                      vr::k_unMaxTrackedDeviceCount);
         }));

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
  report("tzoSimReadBack 1440x1632 alone", timeEach(submissions, [&] { tzoSimReadBack(target.fd); }));
  report("SetOverlayTexture 1440x1632 (with read-back)", timeEach(submissions, [&] {
           if (vr.overlay->SetOverlayTexture(overlay, &tex) != vr::VROverlayError_None) std::abort();
         }));
  releaseTarget(gfx, target, [&](uint64_t h) { vr.resources->UnrefResource(h); });
  vr::VR_Shutdown();
  gfx.teardown();
  stopVrsim(sim);
  return 0;
}

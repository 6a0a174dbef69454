// vrsim's web page against a hostile page client or application: bodies that lie about their
// length, repeated headers, words with a NUL, Steam overlays asked for by any key, a texture too
// large to encode whole, and an application that shrinks its buffer while the page views it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "json.h"
#include "vrsim_client.h"
#include "vrsim_page_fixture.h"

namespace {

class VrsimWebHostile : public VrsimPageTest {
 protected:
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(page.port) + "\r\n"; }
  std::string origin() const { return "Origin: http://127.0.0.1:" + std::to_string(page.port) + "\r\n"; }
  std::string tokenHeader() const { return "X-Vrsim-Token: " + page.token + "\r\n"; }
  std::string post(const std::string& body, const std::string& extraHeaders = "") const {
    return "POST /api/ctl HTTP/1.1\r\n" + host() + tokenHeader() + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
};

}  // namespace

// What the page's checks read must be what the request says: a length over the limit is answered
// at once (not after the body is waited for), a repeated Origin or Host is refused whichever copy
// is good, and a word with a NUL never reaches the runtime cut short.
TEST_F(VrsimWebHostile, LyingLengthsRepeatedHeadersAndNulWordsAreRefused) {
  std::string body;
  struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"a body announced at 100 MB and never sent",
       "POST /api/ctl HTTP/1.1\r\n" + host() + tokenHeader() + origin() + "Content-Length: 100000000\r\n\r\n[", 413},
      {"two Origin headers, the good one first",
       post("[\"dashboard\", \"on\"]", origin() + "Origin: http://evil.example\r\n"), 403},
      {"two Host headers, the good one first",
       post("[\"dashboard\", \"on\"]", origin() + "Host: evil.example\r\n"), 403},
      {"two token headers", post("[\"state\"]", origin() + "X-Vrsim-Token: 0\r\n"), 403},
      {"a NUL inside a word", post("[\"head\", \"0\\u0000junk\", \"0\", \"0\"]", origin()), 400},
      {"the same command, well formed", post("[\"dashboard\", \"on\"]", origin()), 200},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(exchange(c.request, body, 2000), c.status) << body;
  }
}

// The page shows and hides the Steam overlays there are, and makes none: hundreds of new keys would
// each cost a picture and a place in every view.
TEST_F(VrsimWebHostile, ThePageShowsAndHidesSteamOverlaysButMakesNone) {
  const std::string before = ctl(sim, {"overlays"}).out;
  std::string body;
  EXPECT_EQ(exchange(post("[\"steam\", \"e2e.page.new\", \"--show\"]", origin()), body), 400) << body;
  EXPECT_NE(body.find("no Steam overlay e2e.page.new"), std::string::npos) << body;
  EXPECT_EQ(ctl(sim, {"overlays"}).out, before);
  EXPECT_EQ(exchange(post("[\"steam\", \"valve.steam.gamepadui.main\", \"--hide\"]", origin()), body), 200) << body;
  JVal v;
  std::string error;
  ASSERT_TRUE(readDocument(body, v, error)) << body;
  const JVal* visible = v.get("visible");
  ASSERT_NE(visible, nullptr) << body;
  EXPECT_TRUE(visible->kind == JVal::Bool && !visible->boolean) << body;
  // `vrsim ctl` still makes them.
  EXPECT_EQ(ctl(sim, {"steam", "e2e.ctl.new", "--show"}).exitCode, 0);
}

// A texture of 16384 x 16384 pixels comes to the page downscaled to 2048 a side (its own size in a
// header), in the time and memory of that picture, not of a gigabyte of pixels.
TEST_F(VrsimWebHostile, AHugeTextureComesDownscaled) {
  VrClient vr;
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  const int side = 16384;
  int fd = memfd_create("e2e-huge", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_GE(fd, 0);
  // Sparse: the buffer's pages are never touched, so it costs nothing here.
  ASSERT_EQ(ftruncate(fd, off_t(side) * side * 4), 0);
  ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
  vr::DmabufAttributes_t attrs = dmabufAttributes(fd, side, side, side * 4);
  uint64_t handle = 0;
  ASSERT_TRUE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &attrs, &handle));
  vr::VROverlayHandle_t o = 0;
  ASSERT_EQ(vr.overlay->CreateOverlay("e2e.huge", "huge", &o), vr::VROverlayError_None);
  vr::Texture_t tex{reinterpret_cast<void*>(static_cast<uintptr_t>(handle)), vr::TextureType_SharedTextureHandle,
                    vr::ColorSpace_Gamma};
  ASSERT_EQ(vr.overlay->SetOverlayTexture(o, &tex), vr::VROverlayError_None);

  std::string body;
  const std::string request = "GET /api/texture?key=e2e.huge HTTP/1.1\r\n" + host() + tokenHeader() + "\r\n";
  ASSERT_EQ(exchange(request, body, 20000), 200) << body.substr(0, 200);
  ASSERT_GE(body.size(), 24u);
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(body[at])) << 24 | uint32_t(uint8_t(body[at + 1])) << 16 |
           uint32_t(uint8_t(body[at + 2])) << 8 | uint32_t(uint8_t(body[at + 3]));
  };
  EXPECT_EQ(body.substr(1, 3), "PNG");
  EXPECT_EQ(be32(16), 2048u) << "the PNG's width";
  EXPECT_EQ(be32(20), 2048u) << "the PNG's height";
  vr::VR_Shutdown();
  close(fd);
}

// An application that imported its own unsealed memfd and shrinks and regrows it while its overlay
// is viewed (the page's view and `ctl view`) never brings a fault: the runtime keeps serving, and
// every view ends with a picture or a line that says the texture could not be read.
TEST_F(VrsimWebHostile, ABufferShrunkWhileViewedNeverFaultsTheRuntimeOrTheView) {
  VrClient vr;
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  const int side = 512;
  const off_t bytes = off_t(side) * side * 4;
  int fd = memfd_create("e2e-shrinking", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, bytes), 0);
  vr::DmabufAttributes_t attrs = dmabufAttributes(fd, side, side, side * 4);
  uint64_t handle = 0;
  ASSERT_TRUE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &attrs, &handle));
  vr::VROverlayHandle_t o = 0;
  ASSERT_EQ(vr.overlay->CreateOverlay("e2e.shrinking", "shrinking", &o), vr::VROverlayError_None);
  ASSERT_EQ(vr.overlay->SetOverlayWidthInMeters(o, 2.0f), vr::VROverlayError_None);
  vr::HmdMatrix34_t ahead{{{1, 0, 0, 0}, {0, 1, 0, 1.6f}, {0, 0, 1, -1.0f}}};
  ASSERT_EQ(vr.overlay->SetOverlayTransformAbsolute(o, vr::TrackingUniverseStanding, &ahead), vr::VROverlayError_None);
  vr::Texture_t tex{reinterpret_cast<void*>(static_cast<uintptr_t>(handle)), vr::TextureType_SharedTextureHandle,
                    vr::ColorSpace_Gamma};
  ASSERT_EQ(vr.overlay->SetOverlayTexture(o, &tex), vr::VROverlayError_None);
  ASSERT_EQ(vr.overlay->ShowOverlay(o), vr::VROverlayError_None);

  std::atomic<bool> stop{false};
  std::thread shrinker([&] {
    while (!stop) {
      if (ftruncate(fd, 0) != 0 || ftruncate(fd, bytes) != 0) break;
    }
  });
  // The page's view renders in the runtime: a viewer keeps asking for frames meanwhile.
  std::thread viewer([&] {
    for (uint64_t seq = 0; !stop;) {
      std::string body;
      std::string request =
          "GET /frame?token=" + page.token + "&after=" + std::to_string(seq) + " HTTP/1.1\r\n" + host() + "\r\n";
      if (exchange(request, body, 3000) == 200) seq++;
    }
  });
  for (int i = 0; i < 6; i++) {
    CtlResult r = ctl(sim, {"view", "left", sim.dir + "/shrinking.png", "--size", "64x64"});
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << "ctl view ended with " << r.exitCode << ": " << r.err;
    if (r.exitCode == 1) {
      EXPECT_NE(r.err.find("texture"), std::string::npos) << r.err;
    }
  }
  stop = true;
  shrinker.join();
  viewer.join();
  sim.proc.pump(0);
  EXPECT_FALSE(sim.proc.exited) << "vrsim ended with " << sim.proc.status << "\n" << sim.proc.transcript();
  EXPECT_EQ(ctl(sim, {"state"}).exitCode, 0);
  vr::VR_Shutdown();
  close(fd);
}

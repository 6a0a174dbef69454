// The runtime module's own overlay methods and its entry point, called in this process through the
// SDK's header and library against a private vrsim: what each does with a caller's buffers when it
// fails, and the pixels it hands on when it succeeds.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sdk_session.h"
#include "stb_decode.h"

class SdkModuleCalls : public SdkSession {
 protected:
  vr::VROverlayHandle_t create(const std::string& key) {
    vr::VROverlayHandle_t h = vr::k_ulOverlayHandleInvalid;
    EXPECT_EQ(overlays->CreateOverlay(key.c_str(), key.c_str(), &h), vr::VROverlayError_None) << key;
    return h;
  }
};

// One byte a pixel is grey: each byte becomes R, G and B of an opaque pixel.
TEST_F(SdkModuleCalls, AGreyRawImageShowsItsBytesAsOpaqueGrey) {
  const std::string k = tag + ".grey";
  vr::VROverlayHandle_t h = create(k);
  unsigned char grey[3 * 2] = {0, 40, 80, 120, 200, 255};
  ASSERT_EQ(overlays->SetOverlayRaw(h, grey, 3, 2, 1), vr::VROverlayError_None);
  const std::string png = dir + "/grey.png";
  ctlOk({"capture", k, png});
  int w = 0, h2 = 0;
  std::vector<unsigned char> px;
  ASSERT_TRUE(loadPngRgba(png, w, h2, px));
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h2, 2);
  for (size_t i = 0; i < 6; i++) {
    for (size_t ch = 0; ch < 3; ch++)
      EXPECT_EQ(int(px[i * 4 + ch]), int(grey[i])) << "pixel " << i << " channel " << ch;
    EXPECT_EQ(int(px[i * 4 + 3]), 255) << "pixel " << i;
  }
}

// A record of another size than the SDK's is refused before anything is written into it, a
// smaller one included (the event would run past its end); the event stays queued for the right
// size.
TEST_F(SdkModuleCalls, PollNextOverlayEventRefusesARecordOfAnotherSize) {
  const std::string k = tag + ".mouse";
  vr::VROverlayHandle_t h = create(k);
  unsigned char pixels[4 * 4 * 4] = {};
  ASSERT_EQ(overlays->SetOverlayRaw(h, pixels, 4, 4, 4), vr::VROverlayError_None);
  overlays->SetOverlayInputMethod(h, vr::VROverlayInputMethod_Mouse);
  vr::HmdVector2_t scale = {{4, 4}};
  overlays->SetOverlayMouseScale(h, &scale);
  overlays->ShowOverlay(h);
  ctlOk({"mouse", k, "2", "1"});

  const uint32_t whole = sizeof(vr::VREvent_t);
  for (uint32_t size : {whole - 8, whole - 1, uint32_t(8), uint32_t(0), whole + 8}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> record(whole + 64, 0xAB);
    EXPECT_FALSE(overlays->PollNextOverlayEvent(h, reinterpret_cast<vr::VREvent_t*>(record.data()), size));
    EXPECT_EQ(std::count(record.begin(), record.end(), 0xAB), long(record.size())) << "nothing written";
  }
  vr::VREvent_t ev{};
  ASSERT_TRUE(eventually(3000, [&] { return overlays->PollNextOverlayEvent(h, &ev, whole); }));
  EXPECT_EQ(ev.eventType, uint32_t(vr::VREvent_MouseMove));
  EXPECT_EQ(ev.data.mouse.x, 2.0f);
}

// A refused dashboard overlay leaves no stale handle behind in either of the caller's variables.
TEST_F(SdkModuleCalls, AFailedDashboardOverlaySetsBothHandlesInvalid) {
  const std::string k = tag + ".dash";
  vr::VROverlayHandle_t main = 0, thumb = 0;
  ASSERT_EQ(overlays->CreateDashboardOverlay(k.c_str(), "dash", &main, &thumb), vr::VROverlayError_None);
  EXPECT_NE(main, vr::k_ulOverlayHandleInvalid);
  EXPECT_NE(thumb, vr::k_ulOverlayHandleInvalid);
  vr::VROverlayHandle_t again = main, againThumb = thumb;
  EXPECT_EQ(overlays->CreateDashboardOverlay(k.c_str(), "dash", &again, &againThumb),
            vr::VROverlayError_KeyInUse);
  EXPECT_EQ(again, vr::k_ulOverlayHandleInvalid);
  EXPECT_EQ(againThumb, vr::k_ulOverlayHandleInvalid);
}

// The SDK's library asks the module for its one client-core version; any other is refused with
// InterfaceNotFound, neighbours and prefixes of that name included.
TEST_F(SdkModuleCalls, TheClientCoreFactoryServesOnlyItsOwnVersion) {
  void* module = dlopen(TZO_RUNTIME_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using Factory = void* (*)(const char*, int*);
  auto factory = reinterpret_cast<Factory>(dlsym(module, "VRClientCoreFactory"));
  ASSERT_NE(factory, nullptr);
  int code = -1;
  EXPECT_NE(factory("IVRClientCore_003", &code), nullptr);
  EXPECT_EQ(code, vr::VRInitError_None);
  for (const char* other : {"IVRClientCore_002", "IVRClientCore_004", "IVRClientCore_", "IVRClientCore_0030",
                            "IVRClientCore_00", "IVRSystem_023", ""}) {
    code = -1;
    EXPECT_EQ(factory(other, &code), nullptr) << other;
    EXPECT_EQ(code, vr::VRInitError_Init_InterfaceNotFound) << other;
  }
  EXPECT_EQ(factory(nullptr, &code), nullptr);
  EXPECT_EQ(code, vr::VRInitError_Init_InterfaceNotFound);
  dlclose(module);
}

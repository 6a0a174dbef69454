// An overlay application's whole path through vrsim: a target drawn on llvmpipe (a memfd-backed
// DmaTarget of the sim GPU backend) is imported, submitted and captured back byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "dma_target.h"
#include "gfx.h"
#include "image_read.h"
#include "json.h"
#include "vrsim_client.h"
#include "vrsim_harness.h"


namespace {

// One solid block for draw: x and y are its lowest column and row, and rgba holds the exact bytes
// expected back.
struct Rect {
  int x, y, w, h;
  uint8_t rgba[4];
};

// Clears the target to `base` and each rectangle (framebuffer coordinates) to its colour; the
// expected bytes, row 0 = framebuffer row 0, computed alongside.
std::vector<uint8_t> draw(const DmaTarget& t, const uint8_t base[4], const std::vector<Rect>& rects) {
  glBindFramebuffer(GL_FRAMEBUFFER, t.fb);
  glViewport(0, 0, t.width, t.height);
  // A scissor left enabled would confine the base clear to part of the target.
  glDisable(GL_SCISSOR_TEST);
  // Dividing by 255 maps each byte to the float that an 8-bit channel rounds back to the same
  // byte, so 10 becomes 10/255 and reads back as 10.
  glClearColor(base[0] / 255.f, base[1] / 255.f, base[2] / 255.f, base[3] / 255.f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Tightly packed at width * 4 bytes a row, whatever the target's own stride: 64 by 24 gives 6144
  // bytes.
  std::vector<uint8_t> want(static_cast<size_t>(t.width) * t.height * 4);
  for (size_t i = 0; i < want.size(); i++) want[i] = base[i % 4];
  glEnable(GL_SCISSOR_TEST);
  // Later rectangles overwrite earlier ones in both the target and the expected bytes. Each must
  // lie inside the target, since the loops below index without clipping.
  for (const Rect& r : rects) {
    glScissor(r.x, r.y, r.w, r.h);
    glClearColor(r.rgba[0] / 255.f, r.rgba[1] / 255.f, r.rgba[2] / 255.f, r.rgba[3] / 255.f);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int y = r.y; y < r.y + r.h; y++)
      for (int x = r.x; x < r.x + r.w; x++)
        for (int c = 0; c < 4; c++) want[(static_cast<size_t>(y) * t.width + x) * 4 + c] = r.rgba[c];
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Waits until the GPU work is done, so the buffer holds the finished pixels before the caller
  // submits it.
  glFinish();
  return want;
}

// Finds the entry by its "key" member. The result points into `list`, so it is usable only while
// that document lives; null when the array or the key is absent.
const JVal* overlayNamed(const JVal& list, const std::string& key) {
  const JVal* all = list.get("overlays");
  if (!all) return nullptr;
  for (const JVal& o : all->items) {
    const JVal* k = o.get("key");
    if (k && k->text == key) return &o;
  }
  return nullptr;
}

TEST(VrsimCapture, DrawnTargetIsSubmittedAndCapturedExactly) {
  Vrsim sim;
  ASSERT_TRUE(startVrsim(sim, makeScratchDir()));
  Gfx gfx;
  ASSERT_TRUE(gfx.init());
  VrClient vr;
  ASSERT_EQ(initOverlayApp(vr), vr::VRInitError_None);
  ASSERT_TRUE(vr.system && vr.overlay && vr.resources);

  const char* key = "e2e.capture";
  vr::VROverlayHandle_t overlay = 0;
  ASSERT_EQ(vr.overlay->CreateOverlay(key, "Capture test", &overlay), vr::VROverlayError_None);
  ASSERT_NE(overlay, 0u);
  EXPECT_EQ(vr.overlay->SetOverlayFlag(overlay, vr::VROverlayFlags_IsPremultiplied, true), vr::VROverlayError_None);
  EXPECT_EQ(vr.overlay->SetOverlayWidthInMeters(overlay, 0.5f), vr::VROverlayError_None);

  // A stereo-like layout: two 32-pixel views side by side, mouse scale one view.
  DmaTarget target;
  ASSERT_TRUE(target.create(gfx, 64, 24));
  vr::DmabufAttributes_t attrs = dmabufAttributes(target.fd, 64, 24, target.stride, target.offset);
  // The import fills in target.handle, which the texture below carries to the overlay.
  ASSERT_TRUE(vr.resources->ImportDmabuf(vr::VRApplication_Overlay, &attrs, &target.handle));
  ASSERT_NE(target.handle, 0u);
  vr::HmdVector2_t scale{{32, 24}};
  EXPECT_EQ(vr.overlay->SetOverlayMouseScale(overlay, &scale), vr::VROverlayError_None);

  const uint8_t base[4] = {10, 20, 30, 40};
  // The second block reaches the right and bottom edges (40 + 24 = 64, 16 + 8 = 24), and the third
  // has four different channel values, so a swapped channel or shifted row shows up.
  std::vector<Rect> rects = {{0, 0, 5, 3, {255, 0, 0, 255}},          // framebuffer row 0: the image top
                             {40, 16, 24, 8, {0, 200, 100, 128}},
                             {30, 10, 4, 4, {1, 2, 3, 4}}};
  std::vector<uint8_t> want = draw(target, base, rects);
  // The handle's value itself is stored in the pointer field; it is not the address of a handle.
  vr::Texture_t tex{reinterpret_cast<void*>(static_cast<uintptr_t>(target.handle)), vr::TextureType_SharedTextureHandle,
                    vr::ColorSpace_Gamma};
  ASSERT_EQ(vr.overlay->SetOverlayTexture(overlay, &tex), vr::VROverlayError_None);

  std::string png = sim.dir + "/capture.png";
  CtlResult cap = ctl(sim, {"capture", key, png});
  ASSERT_EQ(cap.exitCode, 0) << cap.err;
  int w = 0, h = 0;
  std::vector<uint8_t> got;
  ASSERT_TRUE(loadPngRgba(png, w, h, got));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 24);
  EXPECT_TRUE(got == want) << "the capture differs from the drawn pixels";
  EXPECT_EQ(got[0], 255);  // the red corner is the PNG's first pixel
  // Blue of the pixel at column 30, row 10, from the {1, 2, 3, 4} block: byte (640 + 30) * 4 + 2 =
  // 2682.
  EXPECT_EQ(got[(10 * 64 + 30) * 4 + 2], 3);

  uint32_t tw = 0, th = 0;
  EXPECT_EQ(vr.overlay->GetOverlayTextureSize(overlay, &tw, &th), vr::VROverlayError_None);
  EXPECT_EQ(tw, 64u);
  EXPECT_EQ(th, 24u);

  // A second frame into the same target replaces what the compositor holds.
  const uint8_t base2[4] = {0, 0, 255, 255};
  // No rectangles this time, so any trace of the first frame's blocks makes the comparison fail.
  want = draw(target, base2, {});
  ASSERT_EQ(vr.overlay->SetOverlayTexture(overlay, &tex), vr::VROverlayError_None);
  ASSERT_EQ(ctl(sim, {"capture", key, png}).exitCode, 0);
  ASSERT_TRUE(loadPngRgba(png, w, h, got));
  EXPECT_TRUE(got == want);

  CtlResult list = ctl(sim, {"overlays"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  JVal doc;
  std::string error;
  ASSERT_TRUE(readDocument(list.out, doc, error)) << error;
  const JVal* o = overlayNamed(doc, key);
  ASSERT_NE(o, nullptr) << list.out;
  // The premultiplied flag is bit 21, which is 0x200000, and no other flag may be set.
  EXPECT_EQ(o->num("flags", -1), 0x200000);
  // 0.5 has an exact binary form, so equality holds after the trip through float and JSON text.
  EXPECT_EQ(o->num("width", -1), 0.5);
  // One for each SetOverlayTexture call above; the captures in between must not count.
  EXPECT_EQ(o->num("submits", -1), 2);
  // The client runs inside the test, so the overlay's owner is this very process.
  EXPECT_EQ(o->num("owner", -1), getpid());
  EXPECT_EQ(o->get("name")->text, "Capture test");
  ASSERT_EQ(o->get("mouseScale")->items.size(), 2u);
  EXPECT_EQ(o->get("mouseScale")->items[0].number, 32);
  EXPECT_EQ(o->get("mouseScale")->items[1].number, 24);
  EXPECT_EQ(o->get("texture")->items[0].number, 64);
  EXPECT_EQ(o->get("lastError")->text, "VROverlayError_None");
  ASSERT_NE(overlayNamed(doc, "valve.steam.gamepadui.main"), nullptr);

  // The target goes first, while the resources interface that drops its handle and the GL context
  // are both still up; the client, the context and the simulator follow in that order.
  releaseTarget(gfx, target, [&](uint64_t h) { vr.resources->UnrefResource(h); });
  EXPECT_EQ(vr.overlay->DestroyOverlay(overlay), vr::VROverlayError_None);
  vr::VR_Shutdown();
  gfx.teardown();
  stopVrsim(sim);
}

}  // namespace

// A small overlay application as any OpenVR developer writes one: the SDK's header and library,
// desktop OpenGL through EGL (no window), an overlay with mouse input whose texture it draws and
// hands over as an OpenGL texture, a second overlay given raw RGB bytes, and a dashboard overlay
// KEY.dash with its thumbnail (raw RGBA bytes). It reads its events from its overlays' own queues,
// as real applications do, prints one line per event it receives (naming the queue) and per failed
// call, and runs until OpenVR's quit event on an overlay's queue, SIGTERM or SIGINT.
//   overlay_app KEY [--show-dashboard]   (the latter opens the dashboard on its overlay at once)
// The texture is 64 x 32: four quadrants, each filled with its own colour (kQuadrant), drawn by
// clears; a mouse button press turns the quadrant under it white, the mouse's y counting from the
// bottom as OpenVR's does (and OpenGL's rows), and prints "pressed quadrant N".
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <openvr.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "overlay_app_settings.h"

namespace {

// Both the signal handler and the quit event in the main loop set this flag, and the loop tests it
// once per pass, so shutdown runs after the current pass and its 50 ms sleep. A handler may
// portably write little more than a volatile sig_atomic_t.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Both sizes are even, so the quadrants are exactly 32 x 16 texels. The mouse scale uses them too,
// which makes event positions texel positions.
constexpr int kW = 64, kH = 32;
// Bottom left, bottom right, top left, top right (in GL's rows: y = 0 is the bottom).
constexpr unsigned char kQuadrant[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128}};

using GenFramebuffers = void (*)(GLsizei, GLuint*);
using BindFramebuffer = void (*)(GLenum, GLuint);
using FramebufferTexture2D = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);

// Makes a desktop OpenGL context current on the calling thread with no surface at all, so all
// drawing must go through framebuffer objects. Returns false as soon as a needed step fails.
bool makeContext() {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay d = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                    : eglGetDisplay(EGL_DEFAULT_DISPLAY);
  // EGL's default API is OpenGL ES; without the bind before eglCreateContext, the context would
  // not be desktop OpenGL.
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return false;
  EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config;
  EGLint n = 0;
  // The call can succeed and still find no configuration, as it asks for window support by
  // default. Then n is 0 and `config` stays unset, so the context is created without one.
  if (!eglChooseConfig(d, attrs, &config, 1, &n)) return false;
  EGLContext ctx = eglCreateContext(d, n > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
  return ctx != EGL_NO_CONTEXT && eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
}

// The quadrant (kQuadrant's order) under a point in the overlay's mouse coordinates.
int quadrantAt(float x, float y) { return (x >= kW / 2 ? 1 : 0) + (y >= kH / 2 ? 2 : 0); }

// The texture with its quadrants cleared to their colours (the quadrant `pressed` white; -1 none).
GLuint drawTexture(int pressed) {
  static GLuint tex = 0, fb = 0;
  auto genFramebuffers = reinterpret_cast<GenFramebuffers>(eglGetProcAddress("glGenFramebuffers"));
  auto bindFramebuffer = reinterpret_cast<BindFramebuffer>(eglGetProcAddress("glBindFramebuffer"));
  auto framebufferTexture2D = reinterpret_cast<FramebufferTexture2D>(eglGetProcAddress("glFramebufferTexture2D"));
  if (!tex) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    genFramebuffers(1, &fb);
    bindFramebuffer(0x8D40 /* GL_FRAMEBUFFER */, fb);
    framebufferTexture2D(0x8D40, 0x8CE0 /* GL_COLOR_ATTACHMENT0 */, GL_TEXTURE_2D, tex, 0);
  }
  bindFramebuffer(0x8D40, fb);
  glEnable(GL_SCISSOR_TEST);
  for (int q = 0; q < 4; q++) {
    const unsigned char* c = q == pressed ? (const unsigned char*)"\xff\xff\xff\xff" : kQuadrant[q];
    glScissor((q % 2) * kW / 2, (q / 2) * kH / 2, kW / 2, kH / 2);
    glClearColor(c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, c[3] / 255.f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  bindFramebuffer(0x8D40, 0);
  glFinish();
  return tex;
}

// An 8 x 8 texture of `format` cleared to `c` (no sRGB conversion: the bytes stored are `c`).
GLuint clearedTexture(GLenum format, const unsigned char* c) {
  auto genFramebuffers = reinterpret_cast<GenFramebuffers>(eglGetProcAddress("glGenFramebuffers"));
  auto bindFramebuffer = reinterpret_cast<BindFramebuffer>(eglGetProcAddress("glBindFramebuffer"));
  auto framebufferTexture2D = reinterpret_cast<FramebufferTexture2D>(eglGetProcAddress("glFramebufferTexture2D"));
  GLuint tex = 0, fb = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), 8, 8, 0, format == GL_R8 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  genFramebuffers(1, &fb);
  bindFramebuffer(0x8D40, fb);
  framebufferTexture2D(0x8D40, 0x8CE0, GL_TEXTURE_2D, tex, 0);
  // GL_FRAMEBUFFER_SRGB is off by default, so a clear value of 64/255 is stored as byte 64 even in
  // an sRGB texture. GL_R8 keeps only the red value.
  glClearColor(c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, c[3] / 255.f);
  glClear(GL_COLOR_BUFFER_BIT);
  bindFramebuffer(0x8D40, 0);
  glFinish();
  return tex;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  std::string key = argc > 1 ? argv[1] : "tzo.overlay-app";
  bool showDashboard = argc > 2 && std::strcmp(argv[2], "--show-dashboard") == 0;
  vr::EVRInitError initError = vr::VRInitError_None;
  vr::VR_Init(&initError, vr::VRApplication_Overlay);
  if (initError != vr::VRInitError_None) {
    std::printf("VR_Init: %s\n", vr::VR_GetVRInitErrorAsEnglishDescription(initError));
    return 75;
  }
  if (!makeContext()) {
    std::printf("no desktop OpenGL context through EGL\n");
    return 1;
  }
  std::printf("GL %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  vr::IVROverlay* overlay = vr::VROverlay();
  vr::VROverlayHandle_t handle = vr::k_ulOverlayHandleInvalid, raw = vr::k_ulOverlayHandleInvalid;
  vr::EVROverlayError e = overlay->CreateOverlay(key.c_str(), "Overlay app", &handle);
  if (e == vr::VROverlayError_None) e = overlay->CreateOverlay((key + ".raw").c_str(), "Overlay app (raw)", &raw);
  if (e != vr::VROverlayError_None) {
    std::printf("CreateOverlay: %s\n", overlay->GetOverlayErrorNameFromEnum(e));
    return 1;
  }
  overlay->SetOverlayWidthInMeters(handle, 0.5f);
  overlay->SetOverlayInputMethod(handle, vr::VROverlayInputMethod_Mouse);
  vr::HmdVector2_t scale = {{float(kW), float(kH)}};
  overlay->SetOverlayMouseScale(handle, &scale);
  vr::VRTextureBounds_t bounds = {0, 1, 1, 0};
  overlay->SetOverlayTextureBounds(handle, &bounds);
  overlay->ShowOverlay(handle);
  const unsigned char rgb[4 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120,
                                        130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240};
  e = overlay->SetOverlayRaw(raw, const_cast<unsigned char*>(rgb), 4, 2, 3);
  std::printf("SetOverlayRaw: %s\n", overlay->GetOverlayErrorNameFromEnum(e));
  vr::VROverlayHandle_t dash = vr::k_ulOverlayHandleInvalid, thumb = vr::k_ulOverlayHandleInvalid;
  e = overlay->CreateDashboardOverlay((key + ".dash").c_str(), "Overlay app", &dash, &thumb);
  std::printf("CreateDashboardOverlay: %s\n", overlay->GetOverlayErrorNameFromEnum(e));
  const unsigned char dashPixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char thumbPixel[4] = {200, 100, 50, 255};
  overlay->SetOverlayRaw(dash, const_cast<unsigned char*>(dashPixels), 2, 2, 4);
  overlay->SetOverlayRaw(thumb, const_cast<unsigned char*>(thumbPixel), 1, 1, 4);
  if (showDashboard) overlay->ShowDashboard((key + ".dash").c_str());
  // An sRGB texture, and one of a format the runtime does not take.
  vr::VROverlayHandle_t srgb = vr::k_ulOverlayHandleInvalid;
  overlay->CreateOverlay((key + ".srgb").c_str(), "Overlay app (sRGB)", &srgb);
  const unsigned char srgbColour[4] = {64, 128, 192, 255};
  vr::Texture_t srgbTexture = {reinterpret_cast<void*>(uintptr_t(clearedTexture(GL_SRGB8_ALPHA8, srgbColour))),
                               vr::TextureType_OpenGL, vr::ColorSpace_Auto};
  e = overlay->SetOverlayTexture(srgb, &srgbTexture);
  std::printf("SRGB8_ALPHA8 texture: %s\n", overlay->GetOverlayErrorNameFromEnum(e));
  vr::Texture_t r8Texture = {reinterpret_cast<void*>(uintptr_t(clearedTexture(GL_R8, srgbColour))),
                             vr::TextureType_OpenGL, vr::ColorSpace_Auto};
  e = overlay->SetOverlayTexture(srgb, &r8Texture);
  std::printf("R8 texture: %s\n", overlay->GetOverlayErrorNameFromEnum(e));

  char system[64] = "";
  vr::VRSystem()->GetStringTrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd, vr::Prop_TrackingSystemName_String,
                                                  system, sizeof system);
  std::printf("tracking system %s\n", system);
  vr::ETrackedPropertyError propError = vr::TrackedProp_Success;
  int32_t deviceClass = vr::VRSystem()->GetInt32TrackedDeviceProperty(vr::k_unTrackedDeviceIndex_Hmd,
                                                                      vr::Prop_DeviceClass_Int32, &propError);
  std::printf("headset class %d, error %d\n", deviceClass, int(propError));
  readAndWriteSettings(key);

  int pressed = -1;
  bool lastFailed = false;
  long frames = 0;
  while (!g_stop) {
    vr::Texture_t t = {reinterpret_cast<void*>(uintptr_t(drawTexture(pressed))), vr::TextureType_OpenGL,
                       vr::ColorSpace_Gamma};
    e = overlay->SetOverlayTexture(handle, &t);
    if (e != vr::VROverlayError_None && !lastFailed) std::printf("SetOverlayTexture: %s\n", overlay->GetOverlayErrorNameFromEnum(e));
    if (e == vr::VROverlayError_None && (frames++ == 0 || lastFailed)) std::printf("texture shown\n");
    lastFailed = e != vr::VROverlayError_None;
    // As real applications do: mouse, visibility and quit from the overlays' own queues.
    vr::VREvent_t ev;
    for (vr::VROverlayHandle_t queue : {handle, dash}) {
      while (overlay->PollNextOverlayEvent(queue, &ev, sizeof ev)) {
        const char* what = ev.eventType == vr::VREvent_MouseMove         ? "move"
                           : ev.eventType == vr::VREvent_MouseButtonDown ? "down"
                           : ev.eventType == vr::VREvent_MouseButtonUp   ? "up"
                                                                         : nullptr;
        if (what) {
          if (ev.eventType == vr::VREvent_MouseButtonDown) {
            pressed = quadrantAt(ev.data.mouse.x, ev.data.mouse.y);
            std::printf("pressed quadrant %d\n", pressed);
          }
          std::printf("mouse %s %.1f %.1f button %u\n", what, ev.data.mouse.x, ev.data.mouse.y, ev.data.mouse.button);
          continue;
        }
        const char* name = queue == dash ? "dashboard overlay" : "world overlay";
        std::printf("%s queue: %s\n", name, vr::VRSystem()->GetEventTypeNameFromEnum(vr::EVREventType(ev.eventType)));
        if ((ev.eventType == vr::VREvent_OverlayShown || ev.eventType == vr::VREvent_OverlayHidden) && queue == dash)
          std::printf("dashboard overlay %s, visible %s\n", ev.eventType == vr::VREvent_OverlayShown ? "shown" : "hidden",
                      overlay->IsOverlayVisible(dash) ? "yes" : "no");
        if (ev.eventType == vr::VREvent_Quit) {
          std::printf("quit\n");
          vr::VRSystem()->AcknowledgeQuit_Exiting();
          g_stop = 1;
        }
      }
    }
    while (vr::VRSystem()->PollNextEvent(&ev, sizeof ev)) {
      if (ev.eventType == vr::VREvent_OverlayShown || ev.eventType == vr::VREvent_OverlayHidden ||
          ev.eventType == vr::VREvent_DashboardActivated || ev.eventType == vr::VREvent_DashboardDeactivated ||
          ev.eventType == vr::VREvent_Quit)
        std::printf("system queue: %s\n", vr::VRSystem()->GetEventTypeNameFromEnum(vr::EVREventType(ev.eventType)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  vr::VR_Shutdown();
  std::printf("exit\n");
  return 0;
}

// The device daemon's state: one Gizmod record, built in main after the command line is parsed and
// passed by reference to the operations of start-up, the main loop and shut-down. Operations that
// need only a part of it take that part.
#pragma once

#include <openvr.h>

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "dma_target.h"
#include "dump.h"
#include "gfx.h"
#include "hand_input.h"
#include "layout.h"
#include "model.h"
#include "options.h"
#include "outside_file.h"
#include "pod_shaders.h"
#include "program.h"
#include "spec.h"
#include "wheel.h"

// The multisampled framebuffer every frame is rendered into before it is resolved into a target.
struct Msaa {
  GLuint fb = 0;
  GLuint colour = 0;  // GL_RGBA8 renderbuffer
  GLuint depth = 0;   // GL_DEPTH_COMPONENT24 renderbuffer
  int samples = 0;
};

// The 320 x 240 video picture, and the video file's identity when it was last read.
struct Video {
  GLuint tex = 0;
  GLuint fb = 0;  // `tex` as colour attachment, the source of the two copies
  FileIdentity stamp;
};

struct Gizmod {
  GizmodOptions opt;

  // Process: the single-instance lock (status path + ".lock"; `lockLost` once another process
  // took it over), the parent recorded at start, SteamVR's processes.
  int lockFd = -1;
  std::string lockPath;
  bool lockLost = false;
  int parentPid = 0;
  int vrserverPid = -1;
  int vrcompositorPid = -1;
  uint64_t lastPeerCheckNs = 0;

  // SteamVR. Input and render models are optional: without them the sticks read as centred.
  bool vrInited = false;
  vr::IVRSystem* vrSystem = nullptr;
  vr::IVROverlay* vrOverlay = nullptr;
  vr::IVRIPCResourceManagerClient* vrIpc = nullptr;
  vr::IVRInput* vrInput = nullptr;
  vr::IVRRenderModels* vrRenderModels = nullptr;

  // GPU context, the "pod" program (whole, and one per material for the parts) and the model assets.
  Gfx gfx;
  Program pod;
  Program podMaterial[kPodMaterials];
  Model model;

  // The device spec and the spec file's identity at its last successful read.
  Spec spec;
  SpecCheck specCheck;
  FileIdentity specStamp;

  // The layout in force and the two scales it was made for (-1: none yet).
  Layout layout;
  float layoutScale = -1;
  float layoutNanoScale = -1;

  // The overlay and the texture hand-off.
  vr::VROverlayHandle_t overlay = 0;
  std::array<DmaTarget, 3> ring;
  int ringIdx = 0;
  Msaa msaa;
  int msaaLimit = 4;  // the most samples allocTargets asks for (the benchmark compares fewer)
  bool mouseScaleSet = false;
  bool importRefused = false;  // the last allocation failed at SteamVR's import
  int lastSubmitError = 0;     // the hand-off error last reported (0: none), so each is printed once
  int submitFails = 0;         // hand-offs failed in a row
  uint64_t firstSubmitFailNs = 0;
  std::deque<uint64_t> overlayLosses;  // times of the overlay's losses in the last 30 s

  // The dump request's state, the status file's last refusal (printed once), the spec file's.
  DumpRequest dumpRequest;
  std::string statusRefusal;

  // Video frames and the debug file.
  Video video;
  std::string debugText;
  FileIdentity debugStamp;

  // Hand input and the wheel: both thumbsticks are read once per drawn frame (index 0 the left hand).
  HandInput hands[2];
  Wheel wheel;

  // How the loop ends: the exit code of the shut-down that follows it.
  bool stopping = false;
  int exitCode = 0;

  // Counters and pacing.
  bool drawing = false;  // the last iteration drew a frame
  int64_t frames = 0;
  float fps = 0;
  float cpuMs = 0;
  int rateCount = 0;
  uint64_t rateStartNs = 0;
  uint64_t lastStatusNs = 0;
  uint64_t periodNs = 0;

  explicit Gizmod(const GizmodOptions& o) : opt(o) {}

  // Start-up after the lock: SteamVR, the GPU, the program, the model, the overlay, the video
  // texture. False with `code` set (75 or 1) after the failed step's line.
  bool startUp(int& code);
  // The main loop, until the stop flag is set or stopWith ends it.
  void loop();
  // The orderly shut-down: overlay, targets, the final status, SteamVR, the GPU context.
  void shutDown();

  // The ring of three imported targets and the multisampled framebuffer for the current layout.
  // False after the failed step's line; `importRefused` tells an import SteamVR refused.
  bool allocTargets();
  void freeTargets();
  // The status file with the current layout and key. While the lock is lost only "ok": false is
  // written.
  void writeStatus(bool ok, int64_t frames, float fps, float cpuMs);
  // Checks the lock before a status write (keepLock): false, and the loop ends with 75, once
  // another process holds the lock path.
  bool lockStillHeld();
  // Creates the overlay (premultiplied, 1 m wide); false after "CreateOverlay(%s) failed".
  bool createOverlay();
  // Hands the ring's current target to the overlay; false when it was not handed over.
  bool handOff(uint64_t now);
  // Destroys the overlay and creates it again, or ends the loop with 75 when losses keep coming.
  void loseOverlay(const char* reason, uint64_t now);
  // Ends the loop with `code` at its next check.
  void stopWith(int code);

  // Steps of the loop: SteamVR's events, the parent and SteamVR's processes (false: stop); the
  // re-layout when a scale moved by more than 0.00001 (false: targets failed); an iteration that
  // draws nothing (the status every 2 s with fps 0, then `sleep` ns); the counters after a drawn
  // frame.
  bool checkProcesses(uint64_t now);
  bool relayoutIfScaled();
  void idle(uint64_t now, uint64_t sleep);
  void countFrame(uint64_t frameStart, bool handed);
  // One drawn frame for the head and controller poses: the tiles into the multisampled framebuffer,
  // resolved into the ring's current target, the video copies, glFinish, a requested dump, the
  // hand-off and the mouse scale. Whether the compositor took it.
  bool drawFrame(uint64_t frameStart, const Pose& head, const Pose& controller);
};

// From start-up to shut-down; the process's exit code.
int runGizmod(const GizmodOptions& opts);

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
#include "exit_code.h"
#include "gfx.h"
#include "hand_input.h"
#include "idle_wait.h"
#include "layout.h"
#include "model.h"
#include "options.h"
#include "outside_file.h"
#include "overlay_link.h"
#include "pod_shaders.h"
#include "program.h"
#include "single_instance.h"
#include "spec.h"
#include "steamvr_watch.h"
#include "wheel.h"

namespace tzo::gizmod {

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

// What a drawn frame came to: whether the compositor took it, and the loop's verdict.
struct FrameOutcome {
  bool handed = false;
  Verdict verdict;
};

struct Gizmod {
  GizmodOptions opt;

  // Process: the single-instance lock (status path + ".lock"; `lockLost` once another process
  // took it over), the parent recorded at start, SteamVR's processes.
  HeldLock lock;
  bool lockLost = false;
  int parentPid = 0;
  SteamVRWatch steamvr;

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

  // The device spec and the spec file's identity at its last successful read; the wait of the
  // iterations that draw nothing, which also tells when the spec file or the parent changed.
  IdleWait idleWait;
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
  // The hand-off error last reported, so that each is printed once.
  logging::Change submitErrorSaid;  // the hand-off error last printed, forgotten when one succeeds
  HandOffRun handOffs;
  std::deque<uint64_t> overlayLosses;  // times of the overlay's counted losses in the last 30 s

  // The dump request's state, the status file's last refusal (printed once), the spec file's.
  DumpRequest dumpRequest;
  std::string statusRefusal;

  // Video frames and the debug file.
  Video video;
  std::string debugText;
  FileIdentity debugStamp;
  logging::Change dumpDirSaid;  // why /tmp/tzo may not be used, as last said

  // Hand input and the wheel: both thumbsticks are read once per drawn frame (index 0 the left hand).
  HandInput hands[2];
  Wheel wheel;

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
  // texture. A stop (TryLater or SetupError) after the failed step's line; what was made before it
  // is left for releaseAll.
  Verdict startUp();
  // The main loop, until a signal or a step's verdict stops it (requestStop with its code).
  void loop();
  // One iteration of the loop.
  Verdict iterate();
  // The orderly shut-down: the line, the overlay, the targets, the final status, then releaseAll.
  void shutDown();
  // Releases everything start-up and the loop made, in reverse order of making: targets, video
  // texture, overlay, model, programs, GPU context, SteamVR, the lock. What is gone is skipped, so
  // it serves a failed start-up as well as the shut-down.
  void releaseAll();

  // The ring of three imported targets and the multisampled framebuffer for the current layout.
  // False after the failed step's line; `importRefused` tells an import SteamVR refused.
  bool allocTargets();
  void freeTargets();
  // The status file with the current layout and key, after the lock is checked again (a lock file
  // replaced meanwhile is locked anew). Once another process holds the lock path, only "ok": false
  // is written and the verdict is a stop with TryLater.
  Verdict writeStatus(bool ok, int64_t frames, float fps, float cpuMs);
  // Creates the overlay (premultiplied, 1 m wide), taking back a key a late creation of ours left
  // behind; false after "CreateOverlay(%s) failed".
  bool createOverlay();
  void destroyOverlay();
  // Hands the ring's current target to the overlay. A hand-off error is printed once per change of
  // error; a gone overlay is lost at once, one whose hand-offs keep failing too.
  FrameOutcome handOff(uint64_t now);
  // Destroys the overlay and creates it again; a stop with TryLater when losses keep coming or the
  // creation fails.
  Verdict loseOverlay(const char* reason, uint64_t now);

  // Steps of the loop: SteamVR's events, the parent and SteamVR's processes; the re-layout when a
  // scale moved by more than 0.00001; an iteration that draws nothing (the status every 2 s with
  // fps 0, then `sleep` ns); the counters after a drawn frame.
  Verdict checkProcesses(uint64_t now);
  Verdict relayoutIfScaled();
  Verdict idle(uint64_t now, uint64_t sleep);
  Verdict countFrame(uint64_t frameStart, bool handed);
  // One drawn frame for the head and controller poses: the tiles into the multisampled framebuffer,
  // resolved into the ring's current target, the video copies, glFinish, a requested dump, the
  // hand-off and the mouse scale.
  FrameOutcome drawFrame(uint64_t frameStart, const Pose& head, const Pose& controller);
};

// The checked build's entry: the same life, then a look for descriptors and target mappings the
// teardown left behind (GL objects are reported by the GPU context's own release in test builds).
struct RunChecks {
  bool teardown = false;
};

// From start-up to shut-down; the process's exit code.
int runGizmod(const GizmodOptions& opts, RunChecks checks = {});

}  // namespace tzo::gizmod

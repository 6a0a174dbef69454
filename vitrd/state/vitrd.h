// The glass daemon's state: one Vitrd record, built in main after the command line is parsed, and
// one Surface per spec surface, owned by it. The loop, start-up and teardown take the record; the
// steps take the parts they use (docs/architecture.md lists who takes which).
// Members are grouped by the subsystem that gives them their behaviour; each subsystem adds its
// members here under its own heading, in the record's declaration order.
#pragma once

#include <openvr.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dma_target.h"
#include "exit_code.h"
#include "gfx.h"
#include "glass/atlas.h"
#include "glass/damage.h"
#include "glass/slab_slot.h"
#include "glass/tune.h"
#include "gpu/gpu_timer.h"
#include "gpu/programs.h"
#include "gpu/shaders.h"
#include "gpu/target.h"
#include "log.h"
#include "motion/motion_tokens.h"
#include "motion/phase_anim.h"
#include "outside_file.h"
#include "overlay/geometry.h"
#include "overlay/mask_quad.h"
#include "overlay/overlay.h"
#include "pose.h"
#include "program.h"
#include "room/feed.h"
#include "room/pose_history.h"
#include "room/room.h"
#include "spec/plate_slot.h"
#include "spec/spec.h"
#include "spec/spec_watch.h"
#include "state/backdrop.h"
#include "state/dashboard.h"
#include "state/feed_masks.h"
#include "state/feed_state.h"
#include "state/frame_clock.h"
#include "state/locks.h"
#include "state/options.h"
#include "state/pending_change.h"
#include "state/room_state.h"
#include "state/runtime_link.h"

namespace tzo::vitrd {

struct Surface {
  // The surface's layer spec, copied on every application, and its runtime plates.
  SurfSpec spec;
  std::vector<PlateSlot> plateSlots;

  // Own overlay, and the Steam overlay this surface follows (0 = none).
  std::string key;
  uint64_t overlay = 0;
  uint64_t steamHandle = 0;

  // Texture layout.
  int texWidth = 0;
  int texHeight = 0;
  int backdropW = 0;
  int backdropH = 0;
  int eyes = 1;
  float surfaceScale = 0.75f;  // texture pixels per Steam pixel
  Atlas atlas;
  std::vector<SlabSlot> slabSlots;
  std::vector<SlabSlot> fadingSlots;
  std::set<std::string> unplaceable;  // slab ids reported as unplaceable

  // The ring of three DMA-buf targets, and why it cannot be had ("" while it can).
  std::array<DmaTarget, 3> targets;
  std::string textureRefusal;
  std::array<bool, 3> cleared = {false, false, false};
  int writeIdx = 0;
  int submitIdx = -1;

  // Steam surface geometry.
  Geometry geometry;       // the placement in force
  Geometry steamGeometry;  // the last accepted placement before any rescaling
  bool geometryFetched = false;
  bool rescaled = false;
  uint64_t lastLookupNs = 0;
  std::string geoLabel = "none";
  logging::Change labelSaid;  // the geometry label last printed

  bool hasFrame = false;  // drawn since the last layout change or overlay loss
  logging::Change textureSaid;  // the first texture's line, said again after an overlay loss
  logging::Change coverSaid;    // the cover warning said for the current shapes and material
  bool hasAtlas = false;  // once set it stays set
  logging::Change holesSaid;

  // Motion: the cover's materialize phase, the running shape morph and the cover kept while it
  // fades out.
  PhaseAnim surfacePhase;
  std::vector<ShapeSpec> morphFrom;
  std::vector<ShapeSpec> exitShapes;
  const tzo_motion::MotionToken* morphRow = nullptr;  // none: no morph runs
  uint64_t morphStartNs = 0;
  bool redrawSurface = false;  // drawn at the next frame even when invisible
  RingDamage damage;           // what each target of the ring lacks of the frame last drawn

  Target lowTarget;
  Target coverTarget;

  // Overlay creation and submission bookkeeping.
  int mouseScaleSet[2] = {0, 0};
  int submitFails = 0;
  int createFails = 0;
  uint64_t lastCreateNs = 0;
  uint64_t firstSubmitFailNs = 0;
  uint64_t lastSubmitNs = 0;
};

// Releases the surface's ring of targets (the imports with `unref`) and forgets what was drawn in
// it.
void releaseRing(Gfx& gfx, const UnrefResourceFn& unref, Surface& s);

// What a surface's overlay and GPU objects are made and released with: the GPU context, the
// runtime's overlay and import interfaces, and the overlay lifecycle its overlay counts in.
struct SurfaceLink {
  Gfx& gfx;
  vr::IVROverlay* overlays;
  vr::IVRIPCResourceManagerClient* ipc;
  OverlayLife& life;
};
// DMA-buf targets of a surface: created and imported when missing. The texture budget counts what
// the other `surfaces`' rings hold.
bool ensureBuffers(const SurfaceLink& link, const std::vector<std::unique_ptr<Surface>>& surfaces, Surface& s);
// Destroys a surface's overlay and releases all its GPU objects (removal and teardown).
void releaseSurface(const SurfaceLink& link, Surface& s);
// Hands the surface's last drawn target to its overlay (steps/submit.cpp), keeping the time of the
// last submission; a loss it causes is marked as a change.
void submitSurface(const SurfaceLink& link, PendingChange& pending, uint64_t& lastSubmitNs, Surface& s);

struct Vitrd {
  // Command line, and the surroundings it chose.
  Options opt;
  Backdrop backdrop;

  // GPU context, programs (built by buildPrograms, released by releasePrograms) and the one
  // vertex array.
  Gfx gfx;
  Programs programs;
  unsigned vao = 0;      // the one vertex array object, bound for the life of the context
  unsigned holeTex = 0;  // hole edge tones (33 x 16), created on first use

  // The room map with its integration and keeping, and the passthrough feed.
  RoomState room;
  FeedState feed;

  // Head and eyes.
  v3 eyeOffsets[2] = {{-0.032f, 0, 0}, {0.032f, 0, 0}};
  uint64_t eyeOffsetsNs = 0;

  // Layer spec and surfaces.
  Spec spec;
  bool specSeen = false;
  std::set<std::string> keyRefused;  // surface names refused for their overlay key, last application
  std::vector<std::unique_ptr<Surface>> surfaces;
  std::vector<Retired> retired;

  FeedMasks masks;

  // Single instance and spec watch descriptors.
  Locks locks;
  SpecWatch specWatch;

  GpuTimer renderTimer;
  float metresPerSteamPx = 0;  // one Steam pixel of the main surface; 0 until known

  // SteamVR: the three interfaces and the watched processes.
  RuntimeLink runtime;

  // Main loop state: its clocks and the statistics they give, then the rest.
  FrameClock frameClock;
  uint64_t lastSubmitNs = 0;
  // The overlay lifecycle: its losses and verdict, and the wait at the runtime's overlay limit.
  OverlayLife overlays;
  Dashboard dashboard;
  Pose lastDrawnPose;
  PendingChange pending;
  Pose headPose;
  bool headValid = false;
  bool dumped = false;
  uint64_t lastPhaseStepNs = 0;
  PhaseAnim roomDimAnim;

  // The wearer's tune, eased toward the spec's (not set before the first easing).
  bool tuneInited = false;
  Tune tune;
  uint64_t lastTuneNs = 0;
  int coverTaps = 1;
  bool holeTexUsed = false;

  std::vector<float> clockSamples;
  uint64_t lastClockSampleNs = 0;

  explicit Vitrd(const Options& o = {});

  // The programs of steps/programs.h from the --shaders directory.
  std::string shaderSource(const std::string& name) const;
  ShaderSources shaderSources() const;
  bool buildPrograms();
  void releasePrograms();

  Vitrd(const Vitrd&) = delete;
  Vitrd& operator=(const Vitrd&) = delete;

  // Start-up after the record exists, from the parent watch to the capture thread; false with the
  // exit code on a failure.
  bool startUp(ExitCode& code);
  // Releases everything outside the process, in order; safe on a partly started daemon.
  void teardown();
  // The loop's drivers: turns until a stop; with --once, turns until the start-up dump.
  void loop();
  void runOnce();

  // What the surfaces' overlays and rings are made and released with.
  SurfaceLink surfaceLink();
  // SteamVR's UnrefResource for released imports (nothing before the interface exists).
  UnrefResourceFn unref();
};

}  // namespace tzo::vitrd

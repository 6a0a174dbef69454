// The state of the simulated runtime: the world, the connected applications, every overlay (the
// applications' and the Steam client's), every imported buffer and the injected faults. One
// record, owned by the server loop; requests and control commands operate on it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app_input.h"
#include "camera.h"
#include "keyboard.h"
#include "pose.h"
#include "notifications.h"
#include "settings_store.h"
#include "state_page.h"
#include "world.h"

using namespace tzo;

namespace vrsim {

constexpr size_t kMaxEventsPerClient = 256;
constexpr size_t kMaxOverlaysPerClient = 128;  // as the runtime's overlay limit
constexpr size_t kMaxBuffersPerClient = 1024;
constexpr size_t kMaxBuffers = 4096;
constexpr size_t kMaxPaths = 4096;
constexpr size_t kMaxClients = kPageSlots;  // applications: each has a slot in the state page
constexpr size_t kControlRoom = 8;          // connections beyond the applications, for control commands
constexpr size_t kMaxOverlays = 4096;  // all of them, the Steam overlays of control commands included
constexpr size_t kMaxQueuedReplyBytes = 8 * 1024 * 1024;
// A connection that sends nothing (neither a hello nor a control command) this long is dropped, so
// idle sockets cannot hold the client slots.
constexpr uint64_t kSilentConnectionNs = 2000000000ull;

struct Event {
  uint32_t type = 0;
  uint32_t device = 0;
  uint64_t queuedNs = 0;
  uint8_t data[48] = {};
};

struct OutPacket {
  std::string bytes;
  int fd = -1;  // a descriptor to pass along, closed once sent
};

struct Client {
  int id = 0;
  int fd = -1;
  pid_t pid = 0;
  uid_t uid = 0;
  bool hello = false;  // an application that initialised (control connections never do)
  bool spoke = false;  // sent a request of any kind
  uint64_t acceptedNs = 0;
  uint32_t appType = 0;
  std::string appKey;  // its application key (applications_ops.cpp), once asked for
  std::deque<Event> events;
  bool quitAcknowledged = false;
  std::deque<OutPacket> out;  // replies not yet taken by the peer
  size_t outBytes = 0;
  uint32_t pageSlot = kNoSlot;  // its slot in the state page, once it asked for the page
  bool camera = false;          // a camera connection (one open device of the camera stand-in)
  AppInput input;               // its action manifest and action handles
};

constexpr uint32_t kAbsolutePlacement = 0xFFFFFFFFu;

struct Overlay {
  uint64_t handle = 0;
  std::string key;
  std::string name;
  int owner = -1;  // client id; -1 for the Steam client's overlays
  pid_t ownerPid = 0;
  bool steam = false;
  uint32_t flags = 0;
  float width = 1;
  float mouseW = 1, mouseH = 1;
  bool visible = false;
  Pose placement;                  // the centre of the quad, facing +z in its own frame
  // As the compositor draws it (set by the interface process: `place`, `place-box`): the tracked
  // device the placement is relative to, texture bounds (uMin, vMin, uMax, vMax), tint, alpha and
  // sort order; the colour space and texture type of the last submission.
  uint32_t relativeTo = kAbsolutePlacement;
  float bounds[4] = {0, 0, 1, 1};
  float colour[3] = {1, 1, 1};
  float alpha = 1;
  uint32_t sortOrder = 0;
  int32_t colorSpace = 0;
  int32_t textureType = 8;
  uint64_t textureOf = 0;  // a face of a placed box: the overlay whose texture it shows
  SteamPanel panel;                // a Steam overlay's description (size, place, visibility)
  uint64_t texture = 0;            // buffer handle of the last submitted texture
  uint32_t texW = 0, texH = 0;
  uint64_t submits = 0;
  uint64_t lastSubmitNs = 0;  // CLOCK_MONOTONIC of the last accepted submission
  uint32_t lastError = 0;  // of the last call on this overlay that could fail
  uint32_t inputMethod = 0;        // VROverlayInputMethod: 0 none, 1 mouse
  std::deque<Event> events;        // mouse events for its owner (PollNextOverlayEvent)
  bool dashboard = false;          // a dashboard overlay: visible while the dashboard shows it
  uint64_t thumbnail = 0;          // a dashboard overlay's thumbnail overlay
  uint64_t thumbnailOf = 0;        // a thumbnail's dashboard overlay
};

struct Buffer {
  uint64_t handle = 0;
  int fd = -1;
  uint32_t width = 0, height = 0, stride = 0, offset = 0, format = 0;
  int owner = 0;
  bool held = true;   // the importer has not released it yet
  int overlayUses = 0;  // overlays whose last texture it is
};

// An injected fault: the next `count` calls of its kind fail with `error` (count < 0: all of them).
struct Fault {
  uint32_t error = 0;
  int count = 0;
};

// The two import faults: the import reports failure, or success without a handle.
constexpr uint32_t kImportFaultFalse = 0;
constexpr uint32_t kImportFaultZeroHandle = 1;

struct Runtime {
  World world;
  uint64_t startNs = 0;
  std::string socket;
  pid_t serverPid = 0;
  pid_t compositorPid = -1;
  int compositorLink = -1;  // the server's end of a socket pair whose other end the compositor holds
  bool compositorUp = true;

  std::map<int, Client> clients;
  int nextClientId = 1;
  std::map<uint64_t, Overlay> overlays;
  uint64_t nextOverlayHandle = 0x100000001ull;
  std::map<uint64_t, Buffer> buffers;
  uint64_t nextBufferHandle = 0x7000000000000001ull;
  std::map<std::string, uint64_t> pathHandles;
  uint64_t nextPathHandle = 0x500000001ull;

  Fault failCreate, failSubmit, failImport, failInit;

  // The state page applications read (publish.h); null when it could not be made. The slots'
  // owners (client ids, 0 for a free slot) and what the page holds now.
  StatePage* page = nullptr;
  int pageFd = -1;
  std::vector<int> slotOwners = std::vector<int>(kPageSlots, 0);
  PageWorld published;
  bool worldPublished = false;

  Camera camera;
  SettingsStore settings = defaultSettings();
  Notifications notifications;

  uint64_t dashboardShown = 0;  // the dashboard overlay the dashboard shows, 0 for the Steam client's
  Keyboard keyboard;
  int focusCard = 0, focusMoves = 0;  // the interface's focused card of the main window (ctl/focus.h)

  bool stopRequested = false;
  // A stop that waits for the applications told to quit: until each has acknowledged it or gone,
  // or this time has come (0: none waiting).
  uint64_t stopByNs = 0;
  bool killCompositorRequested = false;
};

// How long a stop waits for the applications it told to quit.
constexpr uint64_t kQuitGraceNs = 1000000000;

// Whether a stop that waits may end now: its time is up, or no application is left that has not
// acknowledged the quit.
bool stopDue(const Runtime& rt, uint64_t nowNs);

// Seconds since the runtime started (the clock of animated paths and of vsync).
double runtimeSeconds(const Runtime& rt, uint64_t nowNs);

// Builds the runtime from a world: the Steam overlays are created from its panels.
void initRuntime(Runtime& rt, const World& world, uint64_t nowNs);

// Takes one use of a fault; true (with its error) when the call is to fail.
bool takeFault(Fault& f, uint32_t& error);

// Brings each dashboard overlay's visibility in line with the dashboard (open, and showing it),
// with VREvent_OverlayShown / VREvent_OverlayHidden for each change on the overlay's own queue
// and its owner's.
void refreshDashboardOverlays(Runtime& rt, uint64_t nowNs);
// Queues an event on an overlay for its owner; the oldest go when the owner does not poll.
void queueOverlayEvent(Overlay& o, uint32_t type, uint64_t nowNs, const void* data, size_t size,
                       uint32_t device = 0 /* the headset */);
void queueEvent(Client& c, uint32_t type, uint32_t device, uint64_t nowNs, const void* data = nullptr,
                size_t size = 0);
// An event for a whole application, as SteamVR delivers it: on its own queue (PollNextEvent) and
// on the queue of each of its overlays (PollNextOverlayEvent), thumbnails aside, or of its
// dashboard overlays only.
void queueApplicationEvent(Runtime& rt, Client& c, uint32_t type, uint64_t nowNs, bool dashboardOnly,
                           const void* data = nullptr, size_t size = 0);
// VREvent_DashboardActivated or Deactivated to every application and its dashboard overlays.
void broadcastDashboardEvent(Runtime& rt, uint32_t type, uint64_t nowNs);

Overlay* overlayByKey(Runtime& rt, const std::string& key);
// Adds a Steam overlay (a fresh handle) from a panel description.
Overlay& addSteamOverlay(Runtime& rt, const SteamPanel& p);
// Updates an overlay's placement, size and visibility from a panel description.
void placeSteamOverlay(Overlay& o, const SteamPanel& p);
// Removes an overlay, dropping its hold on its last texture.
void removeOverlay(Runtime& rt, uint64_t handle);
// Releases a buffer's descriptor once neither its importer nor any overlay uses it.
void releaseIfUnused(Runtime& rt, uint64_t bufferHandle);
// Forgets a client: its overlays, its imports and its pending replies.
void dropClient(Runtime& rt, int clientId);

// The quad's height in metres: its width times the aspect of the part of its texture (or panel)
// that its bounds select, of one eye's half when it is side by side.
float overlayHeight(const Overlay& o);
// The overlay's placement in standing space at `nowNs` (a device-relative one carried by its
// device); false when that device has no valid pose.
bool overlayWorldPose(const Runtime& rt, const Overlay& o, uint64_t nowNs, Pose& out);

}  // namespace vrsim

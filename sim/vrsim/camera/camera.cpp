/*
 * Runs a simulated camera across two threads. The caller's side edits the camera state, and
 * publishCamera copies it with the world into a snapshot guarded by a mutex; one filming thread
 * takes that snapshot, turns it into a view for each exposure, draws it and puts the pixels in the
 * shared ring. Counters come back as atomics for the JSON report. startCamera has to run first,
 * since the ring and worker it makes are what publishCamera fills, and stopCamera joins the thread
 * before it destroys the ring that the thread writes to.
 */
#include "camera.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "camera_head.h"
#include "camera_render.h"
#include "json.h"
#include "runtime.h"
#include "vrsim_link.h"
#include "wire.h"

using namespace tzo;

namespace vrsim {

// What the filming thread films, as the server thread last left it.
struct Filming {
  // While this is false the other fields may be stale, because publishCamera returns before
  // refreshing them.
  bool streaming = false;
  CameraSpec spec;
  CameraFaults faults;
  HeadTrack head;
  v3 eye;
  uint64_t startNs = 0;
  std::vector<CameraQuad> quads;
};

// Camera holds this by shared_ptr, so the working copy that controlCamera makes of a Camera shares
// the one worker instead of needing a second mutex and thread.
struct CameraWorker {
  std::mutex mutex;
  Filming filming;  // guarded by mutex
  std::atomic<bool> stop{false};
  // Counts frames put in the ring, while `rendered` counts frames drawn: a still view raises this
  // one alone, and a frame dropped after a head jump raises only the other.
  std::atomic<uint64_t> published{0};
  std::atomic<uint64_t> rendered{0};
  std::atomic<uint64_t> renderNs{0};  // the last frame's render time
  // Borrowed from Camera, which destroys it only once the thread is joined.
  simcam::CameraRing* ring = nullptr;
  std::thread thread;
};

namespace {

constexpr int kRenderThreads = 4;

// tv_nsec must stay below one second, hence the split: 1500000000 becomes 1 s and 500000000 ns. A
// signal can end the sleep early, so callers check the clock again afterwards.
void napNs(uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
  nanosleep(&ts, nullptr);
}

// A stride of 0, or one too short for a row of 3-byte pixels, becomes the packed width: 640 pixels
// with stride 0 give 1920, with stride 2048 they give 2048.
uint32_t layoutStride(const CameraSpec& s) { return std::max(s.stride, s.width * 3); }

// Gathers what the picture depends on as plain values, so that sameView can decide whether this
// exposure needs drawing at all.
CameraView viewAt(const Filming& f, uint64_t exposureNs) {
  CameraView v;
  Pose head = headAtExposure(f.head, f.startNs, exposureNs);
  Pose eye;
  eye.t = f.eye;
  v.camera = head * eye;
  v.su = f.spec.su;
  v.ou = f.spec.ou;
  v.sv = f.spec.sv;
  v.ov = f.spec.ov;
  v.width = f.spec.width;
  v.height = f.spec.height;
  v.stride = layoutStride(f.spec);
  v.black = f.faults.black;
  v.stripes = f.spec.stripes;
  v.quads = f.quads;
  return v;
}

// The filming thread: one exposure per period while someone streams, each published exactly its
// latency after the exposure. A view takes longer to film than a camera's latency, so each frame is
// begun early enough to be ready then, from the head's motion at its exposure time (which vrsim's
// motions give ahead of time); an exposure that cannot be ready in time is skipped rather than published
// late.
void film(CameraWorker& w) {
  // 0 means there is no grid yet. The idle branch resets it, so a new stream starts its grid at
  // the current time instead of catching up from an old one.
  uint64_t next = 0;    // the next exposure, on the frame period's grid
  uint64_t filmNs = 0;  // how long the last view that had to be filmed took
  std::vector<uint8_t> pixels;
  CameraView last;
  bool haveLast = false;
  while (!w.stop.load(std::memory_order_acquire)) {
    // Working from a private copy keeps the mutex free during the slow render, so publishCamera
    // does not wait for a frame to be drawn.
    Filming f;
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      // Idle, the world is not even copied.
      if (w.filming.streaming) f = w.filming;
    }
    uint64_t now = monoNs();
    if (!f.streaming || !f.spec.present) {
      next = 0;
      // This nap bounds roughly how long a new stream goes unnoticed and how long a stop waits for
      // an idle thread.
      napNs(5000000);
      continue;
    }
    uint64_t period = static_cast<uint64_t>(1e9 / std::max(f.spec.hz, 1.0f));
    uint64_t latency = static_cast<uint64_t>(f.spec.latencyMs * 1e6);
    // After a 20 ms render the lead is 20 + 5 + 2 = 27 ms; before the first render it is the 2 ms
    // margin alone.
    uint64_t lead = filmNs + filmNs / 4 + 2000000;  // with a margin for a slower frame
    // In the loop below, an exposure at 100 ms with latency 40 and filmNs 20 is given up at 125
    // ms, since 140 is less than 145.
    if (next == 0) next = now;
    // Too late to be ready at its time, even without the margin: the next exposure.
    while (next + latency < now + filmNs) next += period;
    // The test keeps the unsigned subtraction from wrapping. With an exposure at 100 ms and a lead
    // of 27, a latency of 40 starts the drawing at 113 ms, after the exposure, and a latency of 10
    // starts it at 83 ms, before it.
    uint64_t begin = next + latency > lead ? next + latency - lead : 0;
    if (now < begin) {
      // Short naps that restart the loop let a stop request or a newly published world take effect
      // during the wait.
      napNs(std::min<uint64_t>(begin - now, 5000000));
      continue;
    }
    uint64_t exposure = next;
    // Advanced before any of the skips below, so a stalled or dropped exposure is not tried again.
    next += period;
    if (f.faults.stall) continue;

    CameraView view = viewAt(f, exposure);
    // An unchanged view leaves `pixels` and filmNs as they are, and the same picture goes out
    // again under the new exposure time.
    if (!haveLast || !sameView(view, last)) {
      pixels.resize(size_t(view.stride) * view.height);
      uint64_t start = monoNs();
      renderCameraFrame(view, pixels.data(), kRenderThreads);
      filmNs = monoNs() - start;
      w.renderNs.store(filmNs, std::memory_order_release);
      w.rendered.fetch_add(1, std::memory_order_acq_rel);
      last = view;
      haveLast = true;
    }
    uint64_t due = exposure + latency;
    while (!w.stop.load(std::memory_order_acquire) && (now = monoNs()) < due)
      napNs(std::min<uint64_t>(due - now, 5000000));
    // The head jumped after this frame was filmed, before its exposure: it shows another moment.
    Pose filmed = headAtExposure(f.head, f.startNs, exposure), known;
    {
      // The track is read again under the lock because publishCamera may have changed it while
      // this frame was drawn or waiting.
      std::lock_guard<std::mutex> lock(w.mutex);
      known = headAtExposure(w.filming.head, f.startNs, exposure);
    }
    // For an exposure at 100 ms, a jump at 120 changes nothing, as both lookups choose the motion
    // before it; a jump at 90 alters the pose and the frame is dropped. Clearing haveLast makes
    // the next exposure draw afresh.
    if (std::memcmp(&filmed, &known, sizeof filmed) != 0) {
      haveLast = false;
      continue;
    }
    if (simcam::publishFrame(*w.ring, pixels.data(), view.width, view.height, view.stride, exposure))
      w.published.fetch_add(1, std::memory_order_acq_rel);
  }
}

// A reader that has the device open without streaming does not count, so a mere open costs no
// rendering.
bool streams(const Camera& c) {
  for (const auto& [id, r] : c.readers)
    if (r.mode == simcam::NoteMmap || r.mode == simcam::NoteRead) return true;
  return false;
}

// Takes the low byte first, undoing the packing in controlCamera, and shows a byte outside
// printable ASCII as '?'.
std::string fourccText(uint32_t f) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    char ch = static_cast<char>((f >> (8 * i)) & 0xff);
    s += ch >= 0x20 && ch < 0x7f ? ch : '?';
  }
  return s;
}

std::string readerJson(const CameraReader& r) {
  std::string streams = r.mode == simcam::NoteMmap   ? "mmap x" + std::to_string(r.buffers)
                        : r.mode == simcam::NoteRead ? "read"
                                                     : "none";
  return "{\"pid\": " + std::to_string(r.pid) + ", \"streams\": " + jsonEscape(streams) +
         ", \"delivered\": " + std::to_string(r.delivered) + "}";
}

std::string boolText(bool b) { return b ? "true" : "false"; }

// Adding 0.0 turns a negative zero into plain 0; six significant digits make 11.1111111 read
// 11.1111.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v + 0.0);
  return buf;
}

std::string cameraJson(const Runtime& rt) {
  const Camera& c = rt.camera;
  const CameraSpec& s = c.live;
  std::string j = "{\"present\": " + boolText(s.present) + ", \"path\": " + jsonEscape(s.path) +
                  ", \"size\": [" + std::to_string(s.width) + ", " + std::to_string(s.height) +
                  "], \"stride\": " + std::to_string(s.stride ? s.stride : s.width * 3) +
                  ", \"format\": " + jsonEscape(fourccText(c.faults.fourcc)) + ", \"hz\": " + number(s.hz) +
                  ", \"latencyMs\": " + number(s.latencyMs) +
                  ", \"eye\": " + jsonEscape(s.rightEye ? "right" : "left") + ", \"readers\": [";
  bool first = true;
  for (const auto& [id, r] : c.readers) {
    j += (first ? "" : ", ") + readerJson(r);
    first = false;
  }
  // There is no worker when the ring could not be made; the counters then read 0.
  uint64_t published = c.worker ? c.worker->published.load() : 0;
  uint64_t rendered = c.worker ? c.worker->rendered.load() : 0;
  double renderMs = c.worker ? double(c.worker->renderNs.load()) / 1e6 : 0;
  j += "], \"opens\": " + std::to_string(c.opens) + ", \"frames\": " + std::to_string(published) +
       ", \"rendered\": " + std::to_string(rendered) + ", \"renderMs\": " + number(renderMs) +
       ", \"faults\": {\"black\": " + boolText(c.faults.black) + ", \"stall\": " + boolText(c.faults.stall) +
       ", \"eof\": " + boolText(c.faults.eof) +
       ", \"noMmap\": " + jsonEscape(simcam::mmapStepName(c.faults.noMmapStep)) + "}}";
  return j;
}

// Succeeds only if strtod uses up the whole text and the value is finite and within lo to hi, ends
// included; otherwise `out` keeps its value. For 1 to 120, "90" passes while "90x" and "0.5" fail.
bool parseCount(const std::string& s, double lo, double hi, double& out) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

// If the ring cannot be made there is no worker either: publishCamera then returns at once and
// openCamera answers ENOENT.
void startCamera(Runtime& rt) {
  Camera& c = rt.camera;
  c.ring = simcam::createCameraRing(simcam::kDefaultSlotBytes, c.ringFd);
  if (!c.ring) {
    std::fprintf(stderr, "vrsim: cannot make the camera ring (%s); there is no camera\n",
                 std::strerror(errno));
    return;
  }
  c.worker = std::make_shared<CameraWorker>();
  c.worker->ring = c.ring;
  // Done before the thread starts, so the ring already describes the device when the first frame
  // can be written.
  publishCamera(rt);
  c.worker->thread = std::thread(film, std::ref(*c.worker));
}

void stopCamera(Runtime& rt) {
  Camera& c = rt.camera;
  if (c.worker) {
    // The filming loop tests this between naps of at most 5 ms, so the join waits little longer
    // than a frame already being drawn.
    c.worker->stop.store(true, std::memory_order_release);
    if (c.worker->thread.joinable()) c.worker->thread.join();
    c.worker.reset();
  }
  simcam::destroyCameraRing(c.ring);
  if (c.ringFd >= 0) close(c.ringFd);
  // Cleared so that a later publishCamera or openCamera finds no ring and backs out.
  c.ring = nullptr;
  c.ringFd = -1;
}

// The filming thread sees changes only through this call. noteCamera alters a reader's mode
// without making it, so filming starts or stops at the next call.
void publishCamera(Runtime& rt) {
  Camera& c = rt.camera;
  if (!c.ring) return;
  const CameraSpec& s = c.live;
  simcam::RingDevice& d = c.ring->device;
  d.present.store(s.present ? 1 : 0, std::memory_order_release);
  d.fourcc.store(c.faults.fourcc, std::memory_order_release);
  d.width.store(s.width, std::memory_order_release);
  d.height.store(s.height, std::memory_order_release);
  d.stride.store(s.stride ? s.stride : s.width * 3, std::memory_order_release);
  d.noMmapStep.store(c.faults.noMmapStep, std::memory_order_release);
  d.eof.store(c.faults.eof ? 1 : 0, std::memory_order_release);
  if (!c.worker) return;
  bool streaming = streams(c);
  std::lock_guard<std::mutex> lock(c.worker->mutex);
  Filming& f = c.worker->filming;
  f.streaming = streaming;
  if (!streaming) return;  // nothing to film: the world is copied again once someone streams
  f.spec = s;
  f.faults = c.faults;
  // followHead keeps the motion being replaced, which film needs for exposures from before the
  // change; a plain assignment would lose it.
  followHead(f.head, rt.world.head, monoNowNs());
  f.eye = s.rightEye ? rt.world.eyeRight : rt.world.eyeLeft;
  f.startNs = rt.startNs;
  f.quads = steamQuads(rt);
}

std::vector<CameraQuad> steamQuads(const Runtime& rt) {
  std::vector<CameraQuad> quads;
  // The Steam client's interface is part of the dashboard: the compositor shows none of it while
  // the dashboard is hidden, whatever each panel's own visibility, so the feed shows none either.
  // (vitrd masks the interface only while the dashboard shows; a panel filmed without it would be
  // learnt as room.)
  if (!rt.world.dashboard) return quads;
  for (const auto& [h, o] : rt.overlays) {
    Pose p;
    // An overlay whose world pose cannot be had is left out, as `p` would then hold nothing
    // usable.
    if (!o.steam || !o.visible || !overlayWorldPose(rt, o, monoNowNs(), p)) continue;
    CameraQuad q;
    q.centre = p.t;
    // The rotation is stored by rows, so its first column is the quad's right axis and its second
    // the up axis.
    q.right = {p.m[0], p.m[3], p.m[6]};
    q.up = {p.m[1], p.m[4], p.m[7]};
    q.halfWidth = o.width / 2;
    q.halfHeight = overlayHeight(o) / 2;
    quads.push_back(q);
  }
  return quads;
}

// The result tells whether the request was well formed: a refused open still returns true, with
// the reason in `error` and ringFd at -1. On success the caller owns the new descriptor in ringFd.
bool openCamera(Runtime& rt, Client& c, const std::string& path, uint32_t& error, int& ringFd) {
  Camera& cam = rt.camera;
  ringFd = -1;
  if (cam.readers.count(c.id)) return false;  // one device per connection
  if (!cam.ring || !cam.live.present || path != cam.live.path) {
    error = ENOENT;
    return true;
  }
  // A duplicate lets the reader's descriptor be closed without touching the camera's own.
  ringFd = fcntl(cam.ringFd, F_DUPFD_CLOEXEC, 0);
  if (ringFd < 0) {
    error = EMFILE;
    return true;
  }
  error = 0;
  // Recorded only after the duplicate exists, so a failed open leaves no reader and is not
  // counted.
  CameraReader r;
  r.pid = c.pid;
  cam.readers[c.id] = r;
  cam.opens++;
  return true;
}

void noteCamera(Runtime& rt, Client& c, uint32_t mode, uint32_t buffers, uint64_t delivered) {
  auto it = rt.camera.readers.find(c.id);
  if (it == rt.camera.readers.end()) return;
  // A mode above NoteRead is stored as NoteOpen, which streams() does not take for streaming.
  it->second.mode = mode <= simcam::NoteRead ? mode : simcam::NoteOpen;
  it->second.buffers = buffers;
  it->second.delivered = delivered;
}

bool controlCamera(Runtime& rt, const std::vector<std::string>& a, std::string& text) {
  static const char* usage =
      "usage: camera [--absent|--present] [--no-mmap [REQBUFS|QUERYBUF|mmap|QBUF|STREAMON]] [--black] "
      "[--stall] "
      "[--eof] [--format FOURCC] [--size WxH] [--stride N] [--hz N] [--latency MS] [--normal]";
  // Options apply in order to this copy, and rt.camera changes only after all of them parse and
  // the frame fits, so an error part-way leaves the camera as it was.
  Camera next = rt.camera;
  CameraSpec& s = next.live;
  for (size_t i = 1; i < a.size(); i++) {
    const std::string& o = a[i];
    bool hasValue = i + 1 < a.size();
    double v = 0;
    if (o == "--absent" || o == "--present") {
      s.present = o == "--present";
    } else if (o == "--no-mmap") {
      uint32_t step = simcam::StepReqbufs;
      // The next word is taken only if it names a step: in "--no-mmap --black" the second word
      // stays an option and the step is StepReqbufs.
      if (hasValue && simcam::mmapStepNamed(a[i + 1].c_str()) != simcam::StepNone)
        step = simcam::mmapStepNamed(a[++i].c_str());
      next.faults.noMmapStep = step;
    } else if (o == "--black") {
      next.faults.black = true;
    } else if (o == "--stall") {
      next.faults.stall = true;
    } else if (o == "--eof") {
      next.faults.eof = true;
    } else if (o == "--format" && hasValue && a[i + 1].size() == 4) {
      const std::string& f = a[++i];
      // The first character goes in the low byte, so RGB3 becomes 0x33424752. Casting through
      // uint8_t stops a negative char from spreading its sign bits over the others.
      next.faults.fourcc = uint32_t(uint8_t(f[0])) | uint32_t(uint8_t(f[1])) << 8 |
                           uint32_t(uint8_t(f[2])) << 16 | uint32_t(uint8_t(f[3])) << 24;
    } else if (o == "--size" && hasValue) {
      unsigned w = 0, h = 0;
      char tail = 0;
      // The %c catches trailing text: 640x480 fills two values and 640x480p three, so only the
      // exact form passes.
      if (std::sscanf(a[++i].c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 8 || h < 8 ||
          w > kMaxCameraSide || h > kMaxCameraSide) {
        text = "camera --size wants WxH from 8x8 to " + std::to_string(kMaxCameraSide) + "x" +
               std::to_string(kMaxCameraSide);
        return false;
      }
      s.width = w;
      s.height = h;
    } else if (o == "--stride" && hasValue && parseCount(a[i + 1], 0, kMaxCameraStride, v)) {
      s.stride = static_cast<uint32_t>(v);
      i++;
    } else if (o == "--hz" && hasValue && parseCount(a[i + 1], 1, 120, v)) {
      s.hz = static_cast<float>(v);
      i++;
    } else if (o == "--latency" && hasValue && parseCount(a[i + 1], 0, 500, v)) {
      s.latencyMs = static_cast<float>(v);
      i++;
    } else if (o == "--normal") {
      // Discards what earlier options did, while later ones build on it: "--black --normal --hz
      // 30" ends with no faults and 30 Hz.
      s = rt.world.camera;
      next.faults = CameraFaults{};
    } else {
      text = usage;
      return false;
    }
  }
  // Checked after the loop because size and stride can come in either order, and in 64 bits so a
  // large product cannot wrap. 640x480 with stride 0 needs 1920 * 480 = 921600 bytes.
  if (uint64_t(std::max(s.stride, s.width * 3)) * s.height > simcam::kDefaultSlotBytes) {
    text = "camera: a frame of that size and stride does not fit the camera ring";
    return false;
  }
  rt.camera.live = s;
  rt.camera.faults = next.faults;
  publishCamera(rt);
  text = cameraJson(rt);
  return true;
}

}  // namespace vrsim

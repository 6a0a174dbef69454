// Spec write to texture submission: how long after the client replaces the spec file the changed
// surface reaches the compositor. vrsim and vitrd run as real processes (private socket, spec and
// status paths, in private namespaces); the dashboard is hidden, so every submission is caused by a
// spec change. Each sample is vrsim's monotonic time of the submission minus the monotonic time of
// the rename. Three kinds of write take turns in blocks of ten: a corner radius change on a 64 x 36
// surface, the same on a 1920 x 1080 surface (a local change: only its corners are redrawn), and a
// material change on the 1920 x 1080 surface (the whole surface is redrawn). Prints p50, p90, p99
// and the maximum of each and the ratios of the medians to the small surface's. The submissions
// are polled over one control connection to vrsim, so the waiting costs the machine next to
// nothing beside the daemon's frame.
//
//   build/tests/watch/spec_latency_bench [samples]   (default 300)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../bench/bench_timing.h"
#include "../bench/isolated.h"
#include "json.h"
#include "messages.h"
#include "vrsim_harness.h"
#include "wire.h"

using bench::percentile;

namespace {

const std::string kBin = TZO_BINARY_DIR;

double monoS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Submitted {
  long long count = -1;
  double at = 0;  // vrsim's monotonic seconds
};

// One control connection to vrsim, kept for the whole run.
struct ControlLink {
  int fd = -1;
};

bool connectControl(ControlLink& link, const std::string& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socket.c_str(), socket.size() + 1);
  link.fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (link.fd < 0 || connect(link.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      !vrsim::peerRefusal(link.fd, socket).empty()) {
    std::fprintf(stderr, "no control connection to vrsim at %s\n", socket.c_str());
    return false;
  }
  return true;
}

// One control command's whole answer (its chunks joined); false when vrsim does not answer.
bool askControl(ControlLink& link, const std::vector<std::string>& args, std::string& text) {
  vrsim::Writer w;
  w.u32(vrsim::OpControl);
  w.u32(1);
  vrsim::encode(w, vrsim::ControlRequest{args});
  if (!vrsim::sendPacket(link.fd, w.bytes, -1)) return false;
  const uint64_t deadline = vrsim::monoNs() + 5000000000ull;
  static char buf[vrsim::kMaxPacket];
  text.clear();
  for (;;) {
    int fd = -1;
    long n = vrsim::recvPacket(link.fd, buf, sizeof buf, &fd, deadline);
    if (fd >= 0) close(fd);
    if (n <= 0) return false;
    vrsim::Reader r(buf, size_t(n));
    r.u32();  // the sequence number
    vrsim::ControlReply chunk;
    if (!vrsim::decode(r, chunk) || !chunk.ok) return false;
    text += chunk.text;
    if (!chunk.more) return true;
  }
}

Submitted lastSubmit(ControlLink& link, const std::string& key) {
  Submitted s;
  std::string text, error;
  JVal root;
  if (!askControl(link, {"overlays"}, text) || !readDocument(text, root, error)) return s;
  const JVal* list = root.get("overlays");
  if (!list) return s;
  for (const JVal& o : list->items) {
    const JVal* k = o.get("key");
    if (!k || k->text != key) continue;
    s.count = (long long)o.num("submits", -1);
    s.at = o.num("lastSubmitMono", 0);
  }
  return s;
}

void replaceFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".new";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  std::rename(tmp.c_str(), path.c_str());
}

struct Write {
  const char* name;
  int w, h;
  bool materialChanges;  // else the corner radius changes
};

const Write kWrites[3] = {{"64x36 radius", 64, 36, false},
                          {"1920x1080 radius", 1920, 1080, false},
                          {"1920x1080 material", 1920, 1080, true}};

std::string spec(int seq, const Write& write) {
  // Each version changes the window's cover: its corner radius, or its material (the radius kept),
  // so every write is a real change of the glass the frame draws.
  std::string s = "{\"seq\": ";
  s += std::to_string(seq);
  s += ", \"surfaces\": [{\"name\": \"main\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": ";
  s += std::to_string(write.w);
  s += ", \"texH\": ";
  s += std::to_string(write.h);
  s += ", \"material\": \"";
  s += !write.materialChanges || seq % 2 ? "window" : "panel";
  s += "\", \"radius\": ";
  s += std::to_string(write.materialChanges ? 4 : seq % 7);
  s += "}]}\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runIsolated(argc, argv, TZO_SOURCE_DIR)) return 1;
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const std::string dir = "/tmp/spec-latency";
  mkdir(dir.c_str(), 0755);
  mkdir("/dev/shm/tzo", 0755);
  const std::string socket = dir + "/vrsim.sock", specPath = dir + "/vitrd.json";

  Proc vrsim;
  if (!startVrsimProcess(vrsim, socket)) return 1;
  ControlLink link;
  if (!connectControl(link, socket)) return 1;
  // The kinds of write take turns in blocks; the first sample of a block (perhaps a new size, new
  // textures) is not counted.
  const int block = 10, kinds = 3;
  replaceFile(specPath, spec(0, kWrites[0]));
  Proc vitrd;
  vitrd.start({kBin + "/vitrd/vitrd", "--spec", specPath, "--key-prefix", "bench.", "--no-feed", "--dash", "off"},
              {"VRSIM_SOCKET=" + socket});
  if (vitrd.waitEvent("overlay", "first_texture", {{"key", "bench.main"}}, 10000) < 0) {
    std::fprintf(stderr, "vitrd did not draw\n%s", vitrd.transcript().c_str());
    return 1;
  }

  std::vector<double> ms[kinds];
  int lost = 0;
  Submitted prev = lastSubmit(link, "bench.main");
  for (int i = 1; i <= samples; i++) {
    // Let the loop settle into its idle sleep between samples, as between a client's edits.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + (i * 7) % 20));
    double written = monoS();
    const int which = (i / block) % kinds;
    replaceFile(specPath, spec(i, kWrites[which]));
    Submitted now = prev;
    double deadline = written + 2;
    while (now.count <= prev.count && monoS() < deadline) {
      // A short nap between questions: vrsim answers each at once, and the daemon gets the cores.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      now = lastSubmit(link, "bench.main");
    }
    if (now.count <= prev.count) {
      lost++;
      continue;
    }
    if (i % block != 0) ms[which].push_back((now.at - written) * 1000);
    prev = now;
    vitrd.pump(0);
  }

  close(link.fd);
  vitrd.signal(SIGTERM);
  vitrd.waitExit(5000);
  vrsim.signal(SIGTERM);
  vrsim.waitExit(3000);
  for (const auto& m : ms)
    if (m.empty()) {
      std::fprintf(stderr, "no samples\n");
      return 1;
    }
  std::printf("spec write -> submission, %d writes (%d without a submission within 2 s)\n", samples, lost);
  for (int k = 0; k < kinds; k++)
    std::printf("  %s, %zu samples: p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms\n", kWrites[k].name,
                ms[k].size(), percentile(ms[k], 0.5), percentile(ms[k], 0.9), percentile(ms[k], 0.99),
                percentile(ms[k], 1.0));
  std::printf("  (the spec poll alone would be up to 100 ms)\n");
  const double small = percentile(ms[0], 0.5);
  std::printf("FIGURE spec change -> submitted frame p50, a corner radius on 1920x1080 / on 64x36 = %.2f (goal <= 2)\n",
              percentile(ms[1], 0.5) / small);
  std::printf("FIGURE spec change -> submitted frame p50, the material on 1920x1080 / a corner radius on 64x36 = %.2f"
              " (a whole frame, no goal)\n",
              percentile(ms[2], 0.5) / small);
  return 0;
}

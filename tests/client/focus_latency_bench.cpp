// A focus move to the changed picture: how long after the interface's focus moves (`vrsim ctl
// focus N`, as a thumbstick flick or a click on the page does) the glass drawn for it reaches the
// compositor, through vrui (which sees the move, rewrites the layer spec) and vitrd (which applies
// it and draws). vrsim, vrui and vitrd run as real processes in private namespaces, the dashboard
// shown. Each sample is vrsim's monotonic time of the first submission made after vitrd's status
// file shows the new spec, minus the time of the move; beside it the frame time, what vitrd's
// status file reports one glass frame costs ("gpu_ms"). Prints p50 and p99 of both.
//
//   build/tests/client/focus_latency_bench [samples]   (default 40)
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../bench/bench_timing.h"
#include "../bench/isolated.h"
#include "json.h"
#include "vrsim_harness.h"

namespace {

const std::string kBin = TZO_BINARY_DIR;
const std::string kGlass = "bench.main";

// The glass overlay's submission count and the monotonic time of its last submission.
struct Submission {
  long long count = -1;
  double at = 0;
};

Submission glassSubmission(const std::string& socket) {
  CtlResult r = vrsimCtl(socket, {"overlays"});
  tzo::JVal root;
  std::string error;
  Submission s;
  if (r.exitCode != 0 || !tzo::readDocument(r.out, root, error) || !root.get("overlays")) return s;
  for (const tzo::JVal& o : root.get("overlays")->items)
    if (const tzo::JVal* k = o.get("key"); k && k->text == kGlass)
      s = {static_cast<long long>(o.num("submits", -1)), o.num("lastSubmitMono", 0)};
  return s;
}

// A top-level number of vitrd's status file; -1 without one.
double statusNumber(const std::string& status, const char* name) {
  std::string text, error;
  tzo::JVal root;
  if (!tzo::readFile(status, text) || !tzo::readDocument(text, root, error)) return -1;
  return root.num(name, -1);
}

long long appliedSeq(const std::string& status) { return static_cast<long long>(statusNumber(status, "seq")); }

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runIsolated(argc, argv, TZO_SOURCE_DIR)) return 1;
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const std::string dir = "/tmp/focus-latency";
  mkdir(dir.c_str(), 0755);
  const std::string socket = dir + "/vrsim.sock", spec = dir + "/vitrd.json", status = dir + "/vitrd-out.json";

  Proc vrsim, vrui, vitrd;
  if (!startVrsimProcess(vrsim, socket)) return 1;
  vrsimCtl(socket, {"dashboard", "on"});
  vrui.start({kBin + "/sim/client/vrui", "--socket", socket, "--glass-spec", spec, "--glass-status", status,
              "--player-spec", dir + "/gizmod.json", "--player-status", dir + "/no-gizmod.json", "--glass-on", "main"});
  if (vrui.waitLine("glass spec 1", 10000) < 0) {
    std::fprintf(stderr, "vrui wrote no spec\n%s", vrui.transcript().c_str());
    return 1;
  }
  vitrd.start({kBin + "/vitrd/vitrd", "--spec", spec, "--out", status, "--key-prefix", "bench.", "--no-feed"},
              {"VRSIM_SOCKET=" + socket});
  if (vitrd.waitEvent("overlay", "first_texture", {{"key", kGlass}}, 60000) < 0) {
    std::fprintf(stderr, "vitrd did not draw\n%s", vitrd.transcript().c_str());
    return 1;
  }

  std::vector<double> latency, frame;
  int lost = 0;
  long long seq = appliedSeq(status);
  for (int i = 1; i <= samples; i++) {
    // Between moves, as between a wearer's flicks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + (i * 37) % 200));
    double moved = bench::monoSeconds();
    vrsimCtl(socket, {"focus", std::to_string(i % 5)});
    double deadline = moved + 5;
    while (appliedSeq(status) <= seq && bench::monoSeconds() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    long long now = appliedSeq(status);
    Submission first = glassSubmission(socket);
    while (first.at < moved && bench::monoSeconds() < deadline) first = glassSubmission(socket);
    if (now <= seq || first.at < moved) {
      lost++;
      continue;
    }
    seq = now;
    latency.push_back((first.at - moved) * 1000);
    // The frame time: what vitrd reports one frame of its glass costs (its GPU timer, smoothed).
    if (double ms = statusNumber(status, "gpu_ms"); ms > 0) frame.push_back(ms);
    vrui.pump(0);
    vitrd.pump(0);
  }

  for (Proc* p : {&vitrd, &vrui, &vrsim}) {
    p->signal(SIGTERM);
    p->waitExit(5000);
  }
  if (latency.empty() || frame.empty()) {
    std::fprintf(stderr, "no samples (%d moves without a new frame within 5 s)\n", lost);
    return 1;
  }
  std::printf("focus move -> first frame of the new spec, %d moves (%d without one within 5 s)\n", samples, lost);
  std::printf("  latency: p50 %.1f ms  p99 %.1f ms  max %.1f ms\n", bench::percentile(latency, 0.5),
              bench::percentile(latency, 0.99), bench::percentile(latency, 1.0));
  std::printf("  frame time (vitrd's gpu_ms of its glass frame): p50 %.1f ms  p99 %.1f ms\n",
              bench::percentile(frame, 0.5), bench::percentile(frame, 0.99));
  std::printf("  (vrui looks at the interface every 40 ms)\n");
  std::printf("FIGURE focus move -> changed frame p50 / frame time p50 = %.2f (no goal set)\n",
              bench::percentile(latency, 0.5) / bench::percentile(frame, 0.5));
  return 0;
}

// Spec write to texture submission: how long after the client replaces the spec file the changed
// surface reaches the compositor. vrsim and vitrd run as real processes (private socket, spec and
// status paths, in private namespaces); the dashboard is hidden, so every submission is caused by a
// spec change. Each sample is vrsim's monotonic time of the submission minus the monotonic time of
// the rename. A 64 x 36 and a 1920 x 1080 surface take turns in blocks of ten writes; prints p50,
// p90, p99 and the maximum of each and the ratio of their medians.
//
//   build/tests/watch/spec_latency_bench [samples]   (default 200)
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

struct Submitted {
  long long count = -1;
  double at = 0;  // vrsim's monotonic seconds
};

Submitted lastSubmit(const std::string& socket, const std::string& key) {
  CtlResult r = vrsimCtl(socket, {"overlays"});
  Submitted s;
  JVal root;
  std::string error;
  if (r.exitCode != 0 || !readDocument(r.out, root, error)) return s;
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

struct Size {
  int w, h;
};

std::string spec(int seq, Size size) {
  // Each version changes the corner radius of the window's cover, so every write is a real change
  // of the glass the frame draws.
  return "{\"seq\": " + std::to_string(seq) +
         ", \"surfaces\": [{\"name\": \"main\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": " +
         std::to_string(size.w) + ", \"texH\": " + std::to_string(size.h) +
         ", \"material\": \"window\", \"radius\": " + std::to_string(seq % 7) + "}]}\n";
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = size_t(p * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runIsolated(argc, argv, TZO_SOURCE_DIR)) return 1;
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::string dir = "/tmp/spec-latency";
  mkdir(dir.c_str(), 0755);
  mkdir("/dev/shm/tzo", 0755);
  const std::string socket = dir + "/vrsim.sock", specPath = dir + "/vitrd.json";

  Proc vrsim;
  if (!startVrsimProcess(vrsim, socket)) return 1;
  // The two surface sizes take turns in blocks; the first sample of a block (a new size, new
  // textures) is not counted.
  const Size sizes[2] = {{64, 36}, {1920, 1080}};
  const int block = 10;
  replaceFile(specPath, spec(0, sizes[0]));
  Proc vitrd;
  vitrd.start({kBin + "/vitrd/vitrd", "--spec", specPath, "--key-prefix", "bench.", "--no-feed", "--dash", "off"},
              {"VRSIM_SOCKET=" + socket});
  if (vitrd.waitEvent("overlay", "first_texture", {{"key", "bench.main"}}, 10000) < 0) {
    std::fprintf(stderr, "vitrd did not draw\n%s", vitrd.transcript().c_str());
    return 1;
  }

  std::vector<double> ms[2];
  int lost = 0;
  Submitted prev = lastSubmit(socket, "bench.main");
  for (int i = 1; i <= samples; i++) {
    // Let the loop settle into its idle sleep between samples, as between a client's edits.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + (i * 7) % 20));
    double written = bench::monoSeconds();
    const int which = (i / block) % 2;
    replaceFile(specPath, spec(i, sizes[which]));
    Submitted now = prev;
    double deadline = written + 2;
    while (now.count <= prev.count && bench::monoSeconds() < deadline) now = lastSubmit(socket, "bench.main");
    if (now.count <= prev.count) {
      lost++;
      continue;
    }
    if (i % block != 0) ms[which].push_back((now.at - written) * 1000);
    prev = now;
    vitrd.pump(0);
  }

  vitrd.signal(SIGTERM);
  vitrd.waitExit(5000);
  vrsim.signal(SIGTERM);
  vrsim.waitExit(3000);
  if (ms[0].empty() || ms[1].empty()) {
    std::fprintf(stderr, "no samples\n");
    return 1;
  }
  std::printf("spec write -> submission, %d writes (%d without a submission within 2 s)\n", samples, lost);
  for (int k = 0; k < 2; k++)
    std::printf("  %dx%d surface, %zu samples: p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms\n", sizes[k].w,
                sizes[k].h, ms[k].size(), percentile(ms[k], 0.5), percentile(ms[k], 0.9), percentile(ms[k], 0.99),
                percentile(ms[k], 1.0));
  std::printf("  (the spec poll alone would be up to 100 ms)\n");
  std::printf("FIGURE spec change -> submitted frame p50, %dx%d / %dx%d surface = %.2f (goal <= 3)\n", sizes[1].w,
              sizes[1].h, sizes[0].w, sizes[0].h, percentile(ms[1], 0.5) / percentile(ms[0], 0.5));
  return 0;
}

// The GPU time vitrd reports on llvmpipe while the client applies layer specs in a row, adding and
// removing surfaces (each application draws and submits a frame): the status line shows the render
// timer's value, not the CPU fallback, and it is a frame's few milliseconds, not a timestamp; with
// --bench the summary at exit is made of such values too.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "e2e.h"

namespace {

std::string surfaceJson(const std::string& name) {
  return "{\"name\": \"" + name +
         "\", \"overlayKey\": \"valve.steam.gamepadui.main\", \"texW\": 64, \"texH\": 36, \"material\": "
         "\"liquid\", "
         "\"visible\": true}";
}

// As the client does it: a temporary file moved over the spec.
void replaceSpec(const std::string& path, int seq, const std::vector<std::string>& names) {
  std::string text = "{\"seq\": " + std::to_string(seq) + ", \"surfaces\": [";
  for (size_t i = 0; i < names.size(); i++) text += (i ? ", " : "") + surfaceJson(names[i]);
  text += "]}\n";
  const std::string tmp = path + ".new";
  FILE* f = std::fopen(tmp.c_str(), "w");
  ASSERT_NE(f, nullptr) << tmp;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  ASSERT_EQ(rename(tmp.c_str(), path.c_str()), 0);
}

// The number after `key` in `line` and whether "ms" follows it directly, before a space.
bool millisAfter(const std::string& line, const std::string& key, double& ms, bool& bare) {
  size_t at = line.find(key);
  if (at == std::string::npos) return false;
  const char* start = line.c_str() + at + key.size();
  char* end = nullptr;
  ms = std::strtod(start, &end);
  if (end == start) return false;
  bare = std::string(end).rfind("ms ", 0) == 0;
  return true;
}

struct GpuTime : VitrdE2E {};

TEST_F(GpuTime, StaysAFramesTimeWhileSpecsAreAppliedInARow) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
  };
  const Case cases[] = {{"frames on spec changes", {}}, {"every frame with --bench", {"--bench"}}};
  startVrsim();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string spec = writeSpec({"a"});
    // Stopped by a signal once the status line is seen: --timeout counts from before the start-up,
    // which on a loaded machine can take longer than the loop leaves before its first status line.
    std::vector<std::string> extra = {"--dash", "on", "--timeout", "60"};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    auto v = startVitrd(vitrdArgs(prefix(), extra));
    ASSERT_GE(v->waitEvent("overlay", "first_texture", {{"key", key("a")}}, 8000), 0) << v->transcript();

    const std::vector<std::vector<std::string>> specs = {{"b", "c"}, {"c"}, {"a", "b", "c"},
                                                         {"a"},      {"b"}, {}};
    int seq = 2;
    long long until = monoMs() + 4500;
    while (monoMs() < until) {
      replaceSpec(spec, seq, specs[size_t(seq) % specs.size()]);
      seq++;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      v->pump(0);
    }
    replaceSpec(spec, seq, {"a", "b"});

    int lineAt = v->waitLine("dash=1 ", 8000);
    ASSERT_GE(lineAt, 0) << v->transcript();
    v->signal(SIGTERM);
    const std::string line = v->out[size_t(lineAt)];
    double gpuMs = 0;
    bool timed = false;
    ASSERT_TRUE(millisAfter(line, " gpu=", gpuMs, timed)) << line;
    EXPECT_TRUE(timed) << "the render timer has no value: " << line;
    EXPECT_GT(gpuMs, 0) << line;
    EXPECT_LT(gpuMs, 50) << line;

    EXPECT_EQ(exitCode(*v, 8000), 0) << v->transcript();
    EXPECT_LT(v->findLine("timer: dropped a result"), 0) << v->transcript();
    if (!c.extra.empty()) {
      int benchAt = v->findLine("bench: ");
      ASSERT_GE(benchAt, 0) << v->transcript();
      double medianMs = 0;
      bool bare = false;
      ASSERT_TRUE(millisAfter(v->out[size_t(benchAt)], "gpu median ", medianMs, bare))
          << v->out[size_t(benchAt)];
      EXPECT_LT(medianMs, 50) << v->out[size_t(benchAt)];
    }
  }
}

}  // namespace

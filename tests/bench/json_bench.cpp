// Prints the JSON reader's throughput on a layer-spec-sized document and on a 1 MB document, next
// to nlohmann-json parsing the same bytes in the same run. Optional argument: a spec file to use as
// the small document.
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "json.h"

using namespace tzo;

namespace {

std::string slab(int i) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                R"J({"id": "slab%d", "rect": [%d, %d, 220, 96], "radius": 18, "depth": 0.5, "tint": "#%06x",)J"
                R"J( "appearAt": 1765000000%03d, "motion": "pop"})J",
                i, 40 + i * 7, 300 + i * 3, (i * 2654435761u) & 0xffffff, i % 1000);
  return buf;
}

// A document shaped like a busy layer spec: a few surfaces, each with slabs, plates and holes.
std::string specLike(int surfaces, int slabsPerSurface) {
  std::string s = R"J({"version": 1, "tune": {"frost": 0.4, "tint": "rgba(20, 24, 30, 0.35)"}, "surfaces": [)J";
  for (int k = 0; k < surfaces; k++) {
    if (k) s += ",";
    s += R"J({"name": "surface)J";
    s += std::to_string(k);
    s += R"J(", "width": 1920, "height": 1080, "shape": {"radius": 32, "inset": [0, 0, 0, 0]}, "slabs": [)J";
    for (int i = 0; i < slabsPerSurface; i++) {
      if (i) s += ",";
      s += slab(i);
    }
    s += R"J(], "holes": [{"rect": [10, 10, 50, 50]}], "plates": [{"id": 1, "rect": [0, 900, 1920, 180]}]})J";
  }
  return s + "]}";
}

template <class F>
double mbPerSecond(const std::string& text, F parse) {
  using clock = std::chrono::steady_clock;
  size_t reps = 0;
  auto t0 = clock::now();
  double seconds = 0;
  while (seconds < 0.5) {
    parse(text);
    reps++;
    seconds = std::chrono::duration<double>(clock::now() - t0).count();
  }
  return double(text.size()) * double(reps) / seconds / 1e6;
}

void report(const char* name, const std::string& text) {
  double ours = mbPerSecond(text, [](const std::string& t) {
    JVal v;
    std::string err;
    if (!readDocument(t, v, err)) std::fprintf(stderr, "refused: %s\n", err.c_str());
  });
  double theirs = mbPerSecond(text, [](const std::string& t) {
    auto j = nlohmann::json::parse(t, nullptr, false);
    if (j.is_discarded()) std::fprintf(stderr, "nlohmann refused\n");
  });
  std::printf("%-22s %9zu bytes  reader %8.1f MB/s  nlohmann-json %8.1f MB/s  ratio %.2f\n", name, text.size(),
              ours, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  std::string small;
  if (argc > 1 && !readFile(argv[1], small)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  if (small.empty()) small = specLike(2, 12);
  std::string big = R"J({"surfaces": [)J";
  int k = 0;
  while (big.size() < 1000000) big += (k++ ? "," : "") + specLike(1, 20);
  big += "]}";
  report("layer spec", small);
  report("1 MB document", big);
  return 0;
}

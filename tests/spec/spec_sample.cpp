/*
 * Builds the text of a layer spec by gluing JSON fragments together, with no randomness, so the
 * same size always gives the same bytes. Small builders make a colour, a slab and a plate from
 * running indices; surface joins six slabs and four plates to its own keys, and sampleSpec appends
 * whole surfaces until the text is long enough. The indices vary positions, sizes and colour
 * forms, so neighbouring entries are not mere copies. Every fragment must leave its commas and
 * brackets balanced with the next one, as nothing here parses the result.
 */
#include "spec_sample.h"

#include <cstdio>

namespace {

const char* const kColours[] = {"red", "#0af", "#ff8000cc", "rgb(20, 24, 30)", "rgba(0 0 0 / 35%)", "scrim",
                                "[0.2, 0.4, 0.6]", "[1, 1, 1, 0.5]"};

// The index wraps after eight entries, so callers can pass offsets such as i + 3 freely, but it
// must not be negative. Entries that open with a bracket are JSON arrays and go in bare; the
// others need quotes.
std::string colour(int i) {
  const char* c = kColours[i % 8];
  if (c[0] == '[') return c;
  std::string quoted = "\"";
  quoted += c;
  quoted += '"';
  return quoted;
}

// Always passes four numbers, and snprintf ignores those the format does not use, hence the zeros
// at many calls. Text beyond 511 characters would be cut off, so long pieces are built in several
// calls.
std::string fmt(const char* f, int a, int b, int c, int d) {
  char buf[512];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

std::string slab(int s, int i) {
  std::string o = fmt(R"({"id": "s%d-slab%d", "w": %d, "h": %d, "r": 18, "material": "liquid", )", s, i, 120 + i * 7,
                      48 + i % 5);
  // The two digits follow "0.0", so dz runs from 0.010 for the first slab to 0.015 for the sixth.
  o += fmt(R"("x": %d, "y": %d, "dz": 0.0%d, "ox": %d, "oy": 2, )", 20 + i * 37, 30 + i * 41, 10 + i % 9, i % 4);
  o += R"("tint": )" + colour(i) + R"(, "phase": 0.9, "appear": "materialize", "phaseMs": 240, )";
  // Padding to three digits keeps the time at thirteen digits: slab 3 gets 1765000000003.
  o += fmt(R"("appearAt": 1765000000%03d, )", i % 1000, 0, 0, 0);
  o += fmt(R"("hole": {"shadow": 0.4, "y": %d, "blur": %d, "fill": )", 6 + i % 3, 20 + i, 0, 0) + colour(i + 3);
  // The edges use different shapes on purpose: a list of two colours, a bare colour, a list of
  // one, and a bare colour written as three numbers.
  o += fmt(R"(, "clip": [%d, %d, %d, %d], "edges": {"top": [)", i, i, i + 100, i + 40);
  o += colour(i) + ", " + colour(i + 1) + R"(], "right": )" + colour(i + 2) + R"(, "bottom": [)" + colour(i + 4) +
       R"(], "left": [0.1, 0.1, 0.1]}}})";
  return o;
}

std::string plate(int s, int i) {
  std::string o = fmt(R"({"id": "s%d-plate%d", "material": "thick", "x": %d, "y": %d, )", s, i, 40 + i * 23, 700 + i * 9);
  o += fmt(R"("w": %d, "h": %d, "r": 12, "tint": )", 300 + i, 80, 0, 0) + colour(i + 5);
  o += R"(, "fill": )" + colour(i + 6) + R"(, "occluder": )" + (i % 2 ? "true" : "false");
  o += fmt(R"(, "shadow": 0.%d)", i % 10, 0, 0, 0);
  // Of the four plates, numbers 0 and 3 get exit keys, so plates with and without them both occur.
  if (i % 3 == 0) o += fmt(R"(, "exitAt": 1765000009%03d, "exitMs": 180)", i, 0, 0, 0);
  return o + "}";
}

// Width cycles through five values and height through three, so the pair repeats after fifteen
// surfaces. Surface 7 is 1536 x 840.
std::string surface(int s) {
  std::string o = fmt(R"({"name": "surface-%d", "overlayKey": "valve.steam.gamepadui.main", "texW": %d, "texH": %d, )",
                      s, 1280 + s % 5 * 128, 720 + s % 3 * 120, 0);
  o += R"("radius": 32, "material": "window", "visible": true, "phase": 1, "phaseMs": 300, "coverDz": 0.002, )";
  o += R"("morph": {"token": "interactive", "at": 1765000000500}, "scaleFrom": "overlay", "stereo": true, )";
  o += R"("crop": [0.1, 0.9], "quad": {"O": [-0.5, 1.9, -1.4], "U": [0.0005, 0, 0], "V": [0, -0.0005, 0]}, )";
  o += R"("shapes": [{"x": 0, "y": 0, "w": 1280, "h": 96, "r": 24}, {"x": 0, "y": 120, "w": 400, "h": 600}], )";
  o += R"("masks": [{"x": 10, "y": 10, "w": 200, "h": 100, "dz": 0.02}], "slabs": [)";
  for (int i = 0; i < 6; i++) o += (i ? ", " : "") + slab(s, i);
  o += R"(], "plates": [)";
  for (int i = 0; i < 4; i++) o += (i ? ", " : "") + plate(s, i);
  return o + "]}";
}

}  // namespace

std::string sampleSpec(size_t minBytes) {
  std::string o = R"({"seq": 77, "dial": 0.4, "tune": {"refract": 1.2, "frost": 0.8, "light": 1.1, "hue": "#6cf", )"
                  R"("hueK": 0.3}, "stereo": true, "reduceMotion": false, "unitM": 0.369, "roomDim": 0.3, )"
                  R"("masks": [{"O": [-1, 1, -2], "U": [2, 0, 0], "V": [0, 1, 0]}], "surfaces": [)";
  // The length is tested before each surface, so the last one is always completed and the result
  // runs past minBytes by up to about one surface. With minBytes 0 the surface list stays empty.
  for (int s = 0; o.size() < minBytes; s++) o += (s ? ",\n" : "\n") + surface(s);
  return o + "\n]}\n";
}

/*
 * Checks the arguments of two commands and, for a view, renders the world that comes back into a
 * PNG. parseViewRequest fills the request that finishView later uses with the JSON and
 * descriptors. finishView reads, maps, attaches, renders and unmaps in that order, since the
 * overlays point into the mappings until the render ends. placeBoxArgs stands apart: it turns a
 * status file into numbers appended to the arguments it passes on. The two argument functions
 * report through `error`, while finishView prints to stderr.
 */
#include "view_ctl.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "box_view.h"
#include "gfx.h"
#include "json.h"
#include "model/geo.h"
#include "outside_file.h"
#include "png.h"
#include "view_pixels.h"

namespace vrsim {
namespace {

constexpr size_t kMaxStatusBytes = 64 * 1024;

std::string unsupportedJson(const std::vector<wearer::Unsupported>& list) {
  std::string j = "[";
  for (size_t i = 0; i < list.size(); i++)
    j += std::string(i ? ", " : "") + "{\"key\": " + jsonEscape(list[i].key) +
         ", \"what\": " + jsonEscape(list[i].what) + "}";
  return j + "]";
}

}  // namespace

// `error` holds the usage text from the start and keeps it on success, so only the return value
// tells the outcome. Without --size, `w` and `h` are not touched.
bool parseViewRequest(const std::vector<std::string>& a, ViewRequest& out, std::string& error) {
  error = "usage: vrsim ctl view left|right|pair FILE.png [--size WxH] (pixels per eye)";
  if (a.size() != 3 && a.size() != 5) return false;
  out.name = a[1];
  if (a[1] == "left")
    out.which = wearer::Which::Left;
  else if (a[1] == "right")
    out.which = wearer::Which::Right;
  else if (a[1] == "pair")
    out.which = wearer::Which::Pair;
  else
    return false;
  out.file = a[2];
  if (out.file.empty()) return false;
  if (a.size() == 5) {
    char tail = 0;
    // The trailing %c catches leftovers: "720x800" converts two fields and passes, "720x800p"
    // converts three and is refused.
    if (a[3] != "--size" || std::sscanf(a[4].c_str(), "%dx%d%c", &out.w, &out.h, &tail) != 2 || out.w < 16 ||
        out.h < 16 || out.w > 4096 || out.h > 4096) {
      error = "view --size wants WxH per eye, each 16 to 4096, e.g. 720x800";
      return false;
    }
  }
  return true;
}

bool finishView(const ViewRequest& req, const std::string& sourceJson, std::vector<int>& fds,
                std::string& answer) {
  ViewSource src;
  std::string error;
  bool read = readViewSource(sourceJson, fds, src, error);
  if (!read) {
    // `src` may already hold some of these numbers, so they are closed through `fds` alone and
    // none is closed twice.
    for (int fd : fds) close(fd);
    fds.clear();
    std::fprintf(stderr, "vrsim: view: %s\n", error.c_str());
    return false;
  }
  fds.clear();  // the source owns them now
  ViewPixels pixels;
  std::vector<wearer::Unsupported> problems;
  mapViewTextures(src, pixels);
  for (const ViewTexture& t : src.textures) close(t.fd);  // the mappings stay
  // Overlays now point into `pixels`, so it must stay mapped until renderView returns.
  attachViewPixels(src, pixels, problems);
  int w = req.w ? req.w : src.eyeW, h = req.h ? req.h : src.eyeH;
  Gfx gfx;
  wearer::Renderer renderer;
  std::vector<uint8_t> rgba;
  wearer::Report report;
  // The renderer is set up only once the GPU context exists; a failure here also skips the render.
  bool ok = gfx.init() && wearer::initRenderer(renderer);
  auto start = std::chrono::steady_clock::now();
  ok = ok && wearer::renderView(renderer, src.scene, req.which, w, h, rgba, report);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Runs after a failure too, and before the teardown, while the context that holds the renderer's
  // objects still exists.
  wearer::releaseRenderer(renderer);
  gfx.teardown();
  unmapViewTextures(pixels);
  if (!ok) {
    std::fprintf(stderr, "vrsim: view: cannot render (see above)\n");
    return false;
  }
  // A pair is one picture of double width: 720 per eye gives 1440, with the height unchanged.
  int picW = req.which == wearer::Which::Pair ? 2 * w : w;
  if (!writeRgbaPng(req.file, picW, h, rgba.data(), error)) {
    std::fprintf(stderr, "vrsim: view: %s\n", error.c_str());
    return false;
  }
  for (const wearer::Unsupported& u : report.unsupported) problems.push_back(u);
  char cost[32];
  std::snprintf(cost, sizeof cost, "%.1f", ms);
  answer = "{\"view\": " + jsonEscape(req.name) + ", \"file\": " + jsonEscape(req.file) + ", \"size\": [" +
           std::to_string(picW) + ", " + std::to_string(h) +
           "], \"overlays\": " + std::to_string(src.scene.overlays.size()) +
           ", \"drawn\": " + std::to_string(report.drawn) + ", \"renderMs\": " + cost +
           ", \"unsupported\": " + unsupportedJson(problems) + "}";
  return true;
}

// Takes out its own three options and passes everything else on in order. An option given last
// without a value is passed on as well, and a repeated option keeps its last value.
bool placeBoxArgs(const std::vector<std::string>& a, std::vector<std::string>& sent, std::string& error) {
  sent.clear();
  std::string status, model = "video";
  float scale = 0;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i] == "--status" && i + 1 < a.size()) {
      status = a[++i];
    } else if (a[i] == "--model" && i + 1 < a.size()) {
      model = a[++i];
    } else if (a[i] == "--scale" && i + 1 < a.size()) {
      // 0 means no scale was given and -1 marks a refused one. Writing the range test as a
      // negation also refuses NaN.
      if (std::sscanf(a[++i].c_str(), "%f", &scale) != 1 || !(scale >= 0.25f && scale <= 4)) scale = -1;
    } else {
      sent.push_back(a[i]);
    }
  }
  if (status.empty() || sent.size() < 2 || scale < 0 || (model != "video" && model != "nano")) {
    error =
        "usage: vrsim ctl place-box KEY --status FILE [--hand left|right] [--rot W X Y Z] [--centre X Y Z] "
        "[--model video|nano] [--scale S]";
    return false;
  }
  OutsideFile file;
  if (readOutsideFile(status, kMaxStatusBytes, file) != OutsideRead::Read) {
    error = "cannot read " + status + ": " + file.error;
    return false;
  }
  BoxLayout box;
  if (!readBoxLayout(file.bytes, box, error)) {
    error = status + ": " + error;
    return false;
  }
  std::string faces;
  char buf[64];
  for (const BoxFace& f : box.faces) {
    // Each face becomes 18 numbers: these 14 floats, then its tile's x, y, w and h. All faces
    // share one space-separated argument, and nine digits are enough to restore a float exactly.
    const float n[14] = {f.centre.x, f.centre.y, f.centre.z, f.u.x, f.u.y, f.u.z,   f.v.x,
                         f.v.y,      f.v.z,      f.n.x,      f.n.y, f.n.z, f.sizeU, f.sizeV};
    for (float v : n) {
      std::snprintf(buf, sizeof buf, "%.9g ", v);
      faces += buf;
    }
    std::snprintf(buf, sizeof buf, "%d %d %d %d ", f.x, f.y, f.w, f.h);
    faces += buf;
  }
  sent.insert(sent.end(), {"--tex", std::to_string(box.texW), std::to_string(box.texH), "--faces", faces});
  // A negative `videoX` means the box has no video, and both options are left out.
  if (box.videoX >= 0) {
    // The video shows behind the player's screen, where the shown model has it at the spec's scale.
    const Geo& geo = geoFor(model);
    float s = scale > 0 ? scale : model == "nano" ? 1.3125f : 1.375f;
    // Returns a copy because `buf` is shared: the calls below overwrite it one after another.
    auto text = [&buf](float v) {
      std::snprintf(buf, sizeof buf, "%.9g", v);
      return std::string(buf);
    };
    sent.insert(sent.end(), {"--video", std::to_string(box.videoX), std::to_string(box.videoY), "--screen",
                             text(0), text(geo.lcdY * s), text(geo.depth / 2 * s), text(geo.lcdW / 2 * s),
                             text(geo.lcdH / 2 * s)});
  }
  return true;
}

}  // namespace vrsim

/*
 * Rewrites a place-box command so that its receiver needs no file: the status, model and scale
 * options are taken out, and the box read from the status file is appended as numbers. Other
 * arguments pass through unjudged, in their order. The result is usable only when true is
 * returned, as a failure can leave it partly filled.
 */
#include "place_box_args.h"

#include <cstdio>

#include "box_view.h"
#include "model/geo.h"
#include "outside_file.h"

using namespace tzo;

namespace vrsim {
namespace {

constexpr size_t kMaxStatusBytes = 64 * 1024;

}  // namespace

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
      // 0 means no scale was given and -1 a bad one, which the check below turns into the usage
      // line. The negated range test also catches NaN.
      if (std::sscanf(a[++i].c_str(), "%f", &scale) != 1 || !(scale >= 0.25f && scale <= 4)) scale = -1;
    } else {
      sent.push_back(a[i]);
    }
  }
  // The two words that must remain are the command's name and KEY.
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
    // Together with the four integers below this makes 18 numbers a face, in the order placeBox()
    // reads them; adding or moving one must be done on both sides. Nine significant digits bring a
    // float back exactly.
    const float n[14] = {f.centre.x, f.centre.y, f.centre.z, f.u.x, f.u.y, f.u.z,   f.v.x,
                         f.v.y,      f.v.z,      f.n.x,      f.n.y, f.n.z, f.sizeU, f.sizeV};
    for (float v : n) {
      std::snprintf(buf, sizeof buf, "%.9g ", v);
      faces += buf;
    }
    std::snprintf(buf, sizeof buf, "%d %d %d %d ", f.x, f.y, f.w, f.h);
    faces += buf;
  }
  // All the faces travel as one argument, its numbers separated by spaces.
  sent.insert(sent.end(), {"--tex", std::to_string(box.texW), std::to_string(box.texH), "--faces", faces});
  if (box.videoX >= 0) {
    // The video shows behind the player's screen, where the shown model has it at the spec's scale.
    const Geo& geo = geoFor(model);
    float s = scale > 0 ? scale : model == "nano" ? 1.3125f : 1.375f;
    // Returns a copy, so the calls in one list can share the buffer.
    auto text = [&buf](float v) {
      std::snprintf(buf, sizeof buf, "%.9g", v);
      return std::string(buf);
    };
    // The screen's centre, then half its width and half its height, all scaled; placeBox() doubles
    // the half width again.
    sent.insert(sent.end(), {"--video", std::to_string(box.videoX), std::to_string(box.videoY), "--screen",
                             text(0), text(geo.lcdY * s), text(geo.depth / 2 * s), text(geo.lcdW / 2 * s),
                             text(geo.lcdH / 2 * s)});
  }
  return true;
}

}  // namespace vrsim

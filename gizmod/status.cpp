/*
 * Formats the layout and health values as one JSON line and passes it to writeAtomic, whose result
 * and error go back to the caller.
 */
#include "status.h"

#include "appendf.h"
#include "atomic_file.h"
#include "json.h"

namespace tzo::gizmod {

std::string statusText(const StatusValues& s, const Layout& l) {
  std::string out;
  appendf(out, "{\"pid\": %d, \"ok\": %s, \"key\": ", s.pid, s.ok ? "true" : "false");
  // jsonEscape supplies the quotes, since the format around it has none.
  out += jsonEscape(s.key);
  appendf(out, ", \"texW\": %d, \"texH\": %d, \"pad\": %d, \"box\": [%f, %f, %f], \"tiles\": {", l.texW,
          l.texH, kTilePad, double(l.hx), double(l.hy), double(l.hz));
  for (size_t i = 0; i < l.tiles.size(); i++) {
    const Tile& t = l.tiles[i];
    // The separator precedes every tile but the first, so an empty list gives {}. Names go in
    // unescaped and must hold no quote or backslash.
    appendf(out, "%s\"%s\": [%d, %d, %d, %d]", i ? ", " : "", t.name.c_str(), t.x, t.y, t.w, t.h);
  }
  appendf(out,
          "}, \"video\": [%d, %d, %d, %d], \"frames\": %lld, \"fps\": %f, \"cpu_ms\": %f, \"updated\": %f}\n",
          l.videoX, l.videoY, kVideoW, kVideoH, static_cast<long long>(s.frames), double(s.fps),
          double(s.cpuMs), double(s.updated));
  return out;
}

bool writeStatusFile(const std::string& path, const StatusValues& s, const Layout& l, std::string& error) {
  return writeAtomic(path, statusText(s, l), &error);
}

}  // namespace tzo::gizmod

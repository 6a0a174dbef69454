/*
 * Carries out the `view` command in the command's own process, from its arguments to a PNG and a
 * JSON answer. finishView rebuilds the source from the runtime's JSON and descriptors,
 * fillViewPixels points the overlays at buffers or pictures, the renderer draws them, and
 * releaseViewPixels lets the buffers go. The overlays hold bare pointers into ViewPixels, so it
 * has to outlive the render and be released only afterwards.
 */
#include "view_ctl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "gamepad_picture.h"
#include "gfx.h"
#include "json.h"
#include "png.h"
#include "steam_picture.h"
#include "view_source.h"

namespace vrsim {
namespace {

// The first character lands in the lowest byte, as DRM defines its codes: 'A', 'B', '2', '4' gives
// 0x34324241.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

// On success m.base is byte 0 of the buffer, so the caller still adds t.offset. On failure it
// stays MAP_FAILED, which is what fillViewPixels and releaseViewPixels test.
bool mapTexture(const ViewTexture& t, Mapping& m, std::string& error) {
  struct stat st;
  // Summed in 64 bits: a stride of 1048576 over 16384 rows is 17179869184 bytes, which would wrap
  // in 32.
  uint64_t end = static_cast<uint64_t>(t.offset) + static_cast<uint64_t>(t.stride) * t.height;
  if (t.width == 0 || t.height == 0 || t.stride < t.width * 4) {
    error = "a texture of " + std::to_string(t.width) + "x" + std::to_string(t.height) + " and stride " +
            std::to_string(t.stride);
    return false;
  }
  if (fstat(t.fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) < end) {
    error = "a texture's buffer is shorter than its rows";
    return false;
  }
  // The size runs from the start of the buffer, not from t.offset, because mmap takes only
  // page-aligned offsets.
  m.size = static_cast<size_t>(end);
  // A mapping of a buffer its application may still shrink faults (SIGBUS) on the pages cut off, in
  // the middle of a render: only a buffer sealed against shrinking is mapped; any other is read,
  // and a short read is reported like a short buffer.
  const int seals = fcntl(t.fd, F_GET_SEALS);
  if (seals >= 0 && (seals & F_SEAL_SHRINK)) {
    m.base = mmap(nullptr, m.size, PROT_READ, MAP_SHARED, t.fd, 0);
    if (m.base == MAP_FAILED) {
      error = std::string("mmap: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  m.copy.resize(m.size);
  // pread may return fewer bytes than asked, so the loop goes on from `got`. An interrupted call
  // is repeated, and 0 means the buffer ended early.
  for (size_t got = 0; got < m.size;) {
    ssize_t n = pread(t.fd, m.copy.data() + got, m.size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m.copy.clear();
      error = n < 0 ? std::string("read: ") + std::strerror(errno) : "a texture's buffer is shorter than its rows";
      return false;
    }
    got += static_cast<size_t>(n);
  }
  // The copy cannot be empty here, since height and stride are not zero. A filled copy is how
  // releaseViewPixels knows that there is nothing to unmap.
  m.base = m.copy.data();
  return true;
}

// The stand-in is drawn at the panel's size up to kMaxStandInSide a side, scaled down whole beyond
// it: a panel of 16384 x 16384 pixels gets a 16 MiB picture, not a 1 GiB one.
void steamStandInSize(int panelW, int panelH, int& w, int& h) {
  const int longer = std::max(panelW, panelH);
  // One factor for both sides keeps the shape: 4096 x 1024 gives 0.5 and so 2048 x 512. A side
  // that would round down to 0 is raised to 1 below.
  const double scale = longer > kMaxStandInSide ? double(kMaxStandInSide) / longer : 1.0;
  w = std::max(1, int(panelW * scale));
  h = std::max(1, int(panelH * scale));
}

std::string unsupportedJson(const std::vector<wearer::Unsupported>& list) {
  std::string j = "[";
  for (size_t i = 0; i < list.size(); i++)
    j += std::string(i ? ", " : "") + "{\"key\": " + jsonEscape(list[i].key) +
         ", \"what\": " + jsonEscape(list[i].what) + "}";
  return j + "]";
}

}  // namespace

// Call releaseViewPixels before filling the same ViewPixels again: the assign below overwrites the
// old mappings without unmapping them. px.steam is meant to survive from one call to the next.
void fillViewPixels(ViewSource& src, ViewPixels& px, std::vector<wearer::Unsupported>& problems) {
  std::vector<Mapping>& maps = px.maps;
  std::string error;
  maps.assign(src.textures.size(), Mapping{});
  // Errors are kept per texture and reported per overlay further down, so an unreadable texture
  // shared by two overlays is named for each of them.
  std::vector<std::string> mapErrors(src.textures.size());
  for (size_t i = 0; i < src.textures.size(); i++) mapTexture(src.textures[i], maps[i], mapErrors[i]);
  // Pictures of Steam overlays no longer in the scene go: what is kept is bounded by the scene.
  for (auto it = px.steam.begin(); it != px.steam.end();) {
    bool shown = false;
    for (size_t i = 0; i < src.scene.overlays.size() && !shown; i++)
      shown = src.from[i].steam && src.scene.overlays[i].key == it->first;
    it = shown ? std::next(it) : px.steam.erase(it);
  }
  for (size_t i = 0; i < src.scene.overlays.size(); i++) {
    wearer::Overlay& o = src.scene.overlays[i];
    const ViewPixelsFrom& f = src.from[i];
    if (f.texture >= 0 && maps[f.texture].base == MAP_FAILED) {
      problems.push_back({o.key, "its texture cannot be read: " + mapErrors[f.texture]});
    } else if (f.texture >= 0) {
      const ViewTexture& t = src.textures[f.texture];
      bool rgba = t.format == fourcc('A', 'B', '2', '4') || t.format == fourcc('X', 'B', '2', '4');
      bool bgra = t.format == fourcc('A', 'R', '2', '4') || t.format == fourcc('X', 'R', '2', '4');
      if (!rgba && !bgra) {
        problems.push_back({o.key, "texture format " + std::to_string(t.format)});
        continue;
      }
      bool opaque = t.format == fourcc('X', 'B', '2', '4') || t.format == fourcc('X', 'R', '2', '4');
      o.pixels = {static_cast<const uint8_t*>(maps[f.texture].base) + t.offset,
                  t.width,
                  t.height,
                  t.stride,
                  bgra,
                  opaque,
                  t.identity};
    } else if (f.steam && f.steamW > 0) {
      // Kept while the overlay's picture stays the same, so a stream of renders makes it once.
      SteamPicture& p = px.steam[o.key];
      if (p.pixels.empty() || p.file != f.picture || p.askedW != f.steamW || p.askedH != f.steamH) {
        p.file = f.picture;
        p.askedW = p.w = f.steamW;
        p.askedH = p.h = f.steamH;
        // New pixels need a new identity, or a renderer that skips known ones would keep showing
        // the old picture.
        p.identity = ++px.nextIdentity;
        bool drawn = false;
        if (!f.picture.empty()) {
          drawn = readSteamPicture(f.picture, p.pixels, p.w, p.h, error);
          if (!drawn)
            problems.push_back({o.key, "picture " + f.picture + ": " + error + "; drawn from the stand-in"});
        }
        if (!drawn) {
          steamStandInSize(f.steamW, f.steamH, p.w, p.h);
          p.pixels = wearer::gamepadPicture(o.key, p.w, p.h);
        }
      }
      // The pointer stays good while further overlays add their pictures, because a std::map does
      // not move its elements.
      o.pixels = {p.pixels.data(),
                  static_cast<uint32_t>(p.w),
                  static_cast<uint32_t>(p.h),
                  static_cast<uint32_t>(p.w) * 4,
                  false,
                  false,
                  p.identity};
      o.textureType = 8;  // the stand-in is ours, whatever the Steam client would hand over
    }
  }
}

// Afterwards the overlays' texture pointers lead nowhere, so nothing may be rendered from this
// source again. Setting each fd to -1 keeps a second call from closing a number that has since
// been reused.
void releaseViewPixels(ViewSource& src, ViewPixels& px) {
  for (const Mapping& m : px.maps)
    if (m.base != MAP_FAILED && m.copy.empty()) munmap(m.base, m.size);
  px.maps.clear();
  for (ViewTexture& t : src.textures) {
    if (t.fd >= 0) close(t.fd);
    t.fd = -1;
  }
}

bool parseViewRequest(const std::vector<std::string>& a, ViewRequest& out, std::string& error) {
  // Set in advance so that the plain `return false` exits carry the usage text. It is still there
  // on success, so go by the result and not by whether `error` is empty.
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
    // The extra %c catches trailing text: "720x800" converts 2 items and passes, "720x800px"
    // converts 3 and is refused, "720x" converts 1.
    char tail = 0;
    if (a[3] != "--size" || std::sscanf(a[4].c_str(), "%dx%d%c", &out.w, &out.h, &tail) != 2 || out.w < 16 ||
        out.h < 16 || out.w > 4096 || out.h > 4096) {
      error = "view --size wants WxH per eye, each 16 to 4096, e.g. 720x800";
      return false;
    }
  }
  return true;
}

// Takes over the descriptors whatever the outcome: `fds` is empty on return and each descriptor
// has been closed once.
bool finishView(const ViewRequest& req, const std::string& sourceJson, std::vector<int>& fds,
                std::string& answer) {
  ViewSource src;
  std::string error;
  bool read = readViewSource(sourceJson, fds, src, error);
  if (!read) {
    // A failed readViewSource has taken none of the descriptors, so they are closed here and not
    // through releaseViewPixels.
    for (int fd : fds) close(fd);
    fds.clear();
    std::fprintf(stderr, "vrsim: view: %s\n", error.c_str());
    return false;
  }
  fds.clear();  // the source owns them now
  ViewPixels pixels;
  std::vector<wearer::Unsupported> problems;
  fillViewPixels(src, pixels, problems);
  int w = req.w ? req.w : src.eyeW, h = req.h ? req.h : src.eyeH;
  Gfx gfx;
  wearer::Renderer renderer;
  std::vector<uint8_t> rgba;
  wearer::Report report;
  // `ok` carries a failure past the later steps instead of returning, so the renderer, the context
  // and the pixels are released on either outcome. The renderer goes before the context it was set
  // up in.
  bool ok = gfx.init() && wearer::initRenderer(renderer);
  // The clock covers renderView alone; setting up the context, reading the textures and writing
  // the PNG are not part of renderMs.
  auto start = std::chrono::steady_clock::now();
  ok = ok && wearer::renderView(renderer, src.scene, req.which, w, h, rgba, report);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  wearer::releaseRenderer(renderer);
  gfx.teardown();
  releaseViewPixels(src, pixels);
  if (!ok) {
    std::fprintf(stderr, "vrsim: view: cannot render (see above)\n");
    return false;
  }
  // A pair holds the two eyes side by side, so 720x800 per eye makes a picture of 1440x800.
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

}  // namespace vrsim

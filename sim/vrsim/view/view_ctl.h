// The control command's side of `view` and `place-box`: what it does in its own process before
// or after asking the runtime.
#pragma once

#include <sys/mman.h>

#include <map>
#include <string>
#include <vector>

#include "view_source.h"
#include "wearer_view.h"

namespace vrsim {

// A texture's buffer mapped for reading.
struct Mapping {
  void* base = MAP_FAILED;
  size_t size = 0;
  std::vector<uint8_t> copy;  // the bytes, when `base` points here rather than into a mapping
};

// The generated stand-in of a Steam overlay is at most this many pixels a side (16 MiB of RGBA);
// pictures are kept only for the Steam overlays of the scene last drawn.
constexpr int kMaxStandInSide = 2048;

// A Steam overlay's picture (its scene's PNG or the generated stand-in) for the size asked.
struct SteamPicture {
  std::string file;
  int askedW = 0, askedH = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  uint64_t identity = 0;
};

// What the overlays' pixels point into while a source is rendered: the mapped textures and the
// Steam overlays' pictures, which stay from one render to the next.
struct ViewPixels {
  std::vector<Mapping> maps;
  std::map<std::string, SteamPicture> steam;  // by overlay key
  uint64_t nextIdentity = 1ull << 63;  // apart from the buffers' identities
};

// Points every overlay of the source at its pixels: its mapped texture (named by the buffer's
// submission, so a renderer can skip uploading it again), or for a Steam overlay its picture or
// the generated stand-in. What could not be read is added to `problems`.
void fillViewPixels(ViewSource& src, ViewPixels& px, std::vector<wearer::Unsupported>& problems);
// Unmaps the textures and closes the source's descriptors.
void releaseViewPixels(ViewSource& src, ViewPixels& px);

// vrsim ctl view left|right|pair FILE.png [--size WxH]
struct ViewRequest {
  wearer::Which which = wearer::Which::Left;
  std::string name;  // "left", "right" or "pair"
  std::string file;
  int w = 0, h = 0;  // per eye; 0: the scene's display
};
bool parseViewRequest(const std::vector<std::string>& args, ViewRequest& out, std::string& error);

// Renders the world the runtime sent (its JSON and texture descriptors, which this closes) on a
// surfaceless GPU context of this process, writes the PNG and composes the command's answer.
bool finishView(const ViewRequest& req, const std::string& sourceJson, std::vector<int>& fds,
                std::string& answer);

}  // namespace vrsim

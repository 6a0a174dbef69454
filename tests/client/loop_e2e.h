// The whole loop as processes: vrsim, vrui (the interface process's stand-in) and both daemons,
// each with its own files in the test's scratch folder, in the test's private namespaces.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "e2e.h"

struct LoopE2E : VitrdE2E {
  std::unique_ptr<Proc> vrui, vitrd, gizmod;

  std::string glassSpec() const { return dir + "/vitrd.json"; }
  std::string playerSpec() const { return dir + "/gizmod.json"; }
  std::string playerStatus() const { return dir + "/gizmod-out.json"; }
  std::string playerKey() const { return tag + ".pod"; }

  void startVrui();
  // vitrd on vrui's spec, small and slow enough for llvmpipe; `extra` after the usual arguments.
  std::unique_ptr<Proc> startGlass(const std::vector<std::string>& extra = {"--no-feed"});
  std::unique_ptr<Proc> startPlayer();
  // Whether vrsim shows the overlay `key` now.
  bool shown(const std::string& key);
  // Where vrsim lists the overlay's centre; all zero when it has none.
  tzo::v3 position(const std::string& key);
  // The applied spec's "seq" in vitrd's status file; -1 without one.
  long long glassSeq();
  // A number of vitrd's status file ("room_updates", ...); -1 without one.
  double glassStatusNumber(const char* name);
  // Views of the left eye into `path` until two in a row agree: on a loaded machine a fixed pause
  // can end before the daemons have drawn an animation's last frame. False if it never settles.
  bool settledView(const std::string& path, const std::string& size);
};

struct ViewPicture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int x, int y) const { return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};
ViewPicture loadView(const std::string& path);

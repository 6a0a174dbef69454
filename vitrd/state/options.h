// vitrd's command line: the Options record, its parser and the help text.
#pragma once

#include <string>

namespace tzo::vitrd {

struct Options {
  std::string spec = "/dev/shm/tzo/vitrd.json";
  std::string out;  // derived from keyPrefix when not given
  std::string dump;
  std::string dumpRoom;
  std::string shaders;
  std::string keyPrefix = "vitrd.";
  std::string feed = "/dev/video99";
  bool once = false;
  bool force = false;
  bool demo = false;
  bool noFeed = false;
  bool noMask = false;
  bool orphanOk = false;
  bool mono = false;
  float zone[3] = {0.15f, 0.08f, 0.25f};  // side, top, bottom
  int debugView = 0;
  int dash = -1;  // 1 on, 0 off, -1 follow SteamVR
  float scale = 0.75f;
  float fps = 72;
  float feedHz = 60;
  float idleHz = 0.2f;
  float warmup = 3;
  float margin = 0.06f;
  float roomDepth = 2.2f;
  float predictMs = 20;
  float timeout = 0;
  int feedKeep = 4;
  int testBackdrop = -1;  // -1 off, 0 procedural room, 1 stripes
  bool testHole = false;
  float testHead[3] = {0, 0, 0};
  bool dumpView = false;
  bool bench = false;
  float phase = -1;
  std::string selftest;
  int viewContent = 0;  // 0 none, 1 hero, 2 hero-art
};

extern const char* const kHelpText;

// Parses argv into `o`, then applies the derived defaults and clamps. Returns -1 to go on, or the
// exit code to end with (0 after --help, 2 after a bad argument, its messages already printed).
int parseOptions(int argc, char** argv, Options& o);

}  // namespace tzo::vitrd

// vitrd's command line: the Options record, its parser and the help text.
#pragma once

#include <string>

namespace tzo::vitrd {

// Whether the glass counts SteamVR's dashboard as visible: as SteamVR says, or forced.
enum class DashMode { Follow, Off, On };
// The test backdrop in place of the live room: none, the procedural room, or stripes.
enum class TestBackdrop { None, Room, Stripes };
// What a dump's view shows in front of the glass besides the room.
enum class ViewContent { None = 0, Hero = 1, HeroArt = 2 };  // the view shader's uContent values

// The test room's pattern as its shader takes it: 0 the room, 1 stripes, -1 none (the room map).
inline int roomPattern(TestBackdrop b) {
  return b == TestBackdrop::None ? -1 : b == TestBackdrop::Stripes ? 1 : 0;
}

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
  DashMode dash = DashMode::Follow;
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
  TestBackdrop testBackdrop = TestBackdrop::None;
  bool testHole = false;
  float testHead[3] = {0, 0, 0};
  bool dumpView = false;
  bool bench = false;
  float phase = -1;
  std::string selftest;
  ViewContent viewContent = ViewContent::None;
};

extern const char* const kHelpText;
// The line a refusal prints after its error, on standard error.
extern const char* const kUsageLine;

// Parses argv into `o`, then applies the derived defaults and clamps. Returns -1 to go on, or the
// exit code to end with (0 after --help, 2 after a bad argument, its error and the usage line
// already printed).
int parseOptions(int argc, char** argv, Options& o);

}  // namespace tzo::vitrd

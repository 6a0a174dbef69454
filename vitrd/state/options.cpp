/*
 * Turns the command line into an Options record, or into the exit code to end with. Options fall
 * into three tables of member pointers (strings, flags, numbers) plus a handful that applyValue
 * decodes by name. parseOptions walks the arguments once: a flag is set on the spot, while a name
 * takesValue accepts hands the next argument to applyValue. Only after the whole walk are the key
 * prefix checked, the status file's default path derived and the rates clamped, so those steps see
 * the final values whatever the order of the options. A refusal ends the parse at once and leaves
 * in the record what was already stored.
 */
#include "options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exit_code.h"
#include "log.h"

namespace tzo::vitrd {

const char* const kHelpText =
    "vitrd [options]\n"
    "  --spec FILE        layer spec to follow (default /dev/shm/tzo/vitrd.json; re-read on change)\n"
    "  --out FILE         layout + stats output (default /dev/shm/tzo/vitrd-out.json; with another\n"
    "                     --key-prefix P: /dev/shm/tzo/<P>out.json)\n"
    "  --demo             use a built-in spec (main window + 3 slabs) instead of --spec\n"
    "  --once             integrate the feed for --warmup s, render one frame of every surface, exit\n"
    "  --dump DIR         write every surface texture to DIR/<name>.png after one frame\n"
    "  --dump-room PATH   write the filled room map PNG (and PATH-known.png); delete after looking\n"
    "  --force            render even while the dashboard is hidden\n"
    "  --scale S          backdropScale, vitrd px per Steam px (default 0.75)\n"
    "  --fps N            max render rate while visible (default 72)\n"
    "  --feed-hz N        room map updates per second while the glass shows (default 36)\n"
    "  --idle-hz N        one-frame feed shots per second otherwise (default 0.2, 0 = none)\n"
    "  --warmup S         feed seconds before dumps (default 3)\n"
    "  --margin M         feed mask margin around Steam surfaces in metres (default 0.06)\n"
    "  --zone S,T,B       extra mask around the main window: side, top, bottom (default 0.15,0.08,0.25)\n"
    "  --no-mask          debug: integrate the feed without masking the UI\n"
    "  --debug-view N     debug shading: 1 backdrop, 2 light, 3 bezel, 4 room uv\n"
    "  --dash on|off|auto\n"
    "                     test override for SteamVR's dashboard visibility (default auto)\n"
    "  --key-prefix P     overlay key prefix (default vitrd.)\n"
    "  --shaders DIR      load shaders from DIR instead of the built-in copies\n"
    "  --feed DEV         passthrough feed device (default /dev/video99); --no-feed to skip it\n"
    "  --timeout S        exit after S seconds\n"
    "  --orphan-ok        keep running when the parent process exits (detached lab runs)\n"
    "  --test-backdrop P  no camera: a procedural room (room, room-hole, stripes), a fixed head and\n"
    "                     fixed geometry (the spec's quad, else the window 1.43 m ahead); dumps are safe to keep\n"
    "  --test-head X,Y,Z  with --test-backdrop: move the eye by X,Y,Z metres (off-axis views)\n"
    "  --dump-view        with --dump: also write DIR/<name>-view.png, the room with the cover and slabs on it\n"
    "  --bench            render every frame at --fps (GPU timing in the status line)\n"
    "  --phase M          pin every cover and slab at materialize progress M (0..1), for dumps\n"
    "  --selftest phase   check the materialize ramps against motion_tokens (no SteamVR), exit 0 = pass\n"
    "  --view-content C   with --dump-view: none (default) or hero, a stand-in page in front of the\n"
    "                     cover (opaque art with the popped rects cut out, and the popped crops);\n"
    "                     hero-art: the same without the cut-outs (GL-2's reference for a hole's dL)\n"
    "SIGUSR1 dumps the room map and surfaces (to the --dump paths, else /tmp/tzo/vitrd-dump/).\n"
    "SIGUSR2 (test aid) treats every overlay as lost: destroys and recreates it.\n"
    "Exit codes: 0 stopped, 1 setup error, 2 bad arguments, 75 temporary (lock held, SteamVR absent or gone).";

const char* const kUsageLine = "usage: vitrd [options] (vitrd --help lists them)";

namespace {

// The refusal every argument error shares: the error and the usage line, both on standard error,
// so that the error stays in sight instead of scrolling away above the whole help.
int refuse(const std::string& line) {
  // The text goes through "%s" because it can hold an argument as typed, and a percent sign in it
  // must not be read as a format.
  logging::sayErr("process", logging::Level::error, "%s", line.c_str());
  logging::sayErr("process", logging::Level::error, "%s", kUsageLine);
  std::fflush(stderr);
  return exitStatus(ExitCode::BadArguments);
}

// A number as strtof reads it; "nan", "inf" and overflow read like text that is no number (0),
// since no later comparison or clamp could bring a non-finite value back into range.
float readNumber(const char* s) {
  // No end pointer is taken, so trailing text is ignored: "12abc" reads as 12 and "abc" as 0.
  float f = std::strtof(s, nullptr);
  return std::isfinite(f) ? f : 0.0f;
}

// Scans into locals first, so a short list such as "0.1,0.2" returns false with `v` still holding
// its defaults. A non-finite component becomes 0 on its own and the other two are kept.
bool readTriple(const char* s, float (&v)[3]) {
  float a, b, c;
  if (std::sscanf(s, "%f,%f,%f", &a, &b, &c) != 3) return false;
  v[0] = std::isfinite(a) ? a : 0.0f;
  v[1] = std::isfinite(b) ? b : 0.0f;
  v[2] = std::isfinite(c) ? c : 0.0f;
  return true;
}

// Index of `word` in a null-terminated list, or -1.
int pick(const char* word, const char* const* list) {
  // The null entry is the only end mark, so every list passed here must keep its trailing nullptr
  // or the loop runs past the array.
  for (int i = 0; list[i]; i++)
    if (std::strcmp(word, list[i]) == 0) return i;
  return -1;
}

struct StringOpt {
  const char* name;
  std::string Options::*field;
};
struct FlagOpt {
  const char* name;
  bool Options::*field;
};
struct NumberOpt {
  const char* name;
  float Options::*field;
};

// takesValue and applyValue both walk this table, so a new string option needs only a row here and
// its field in Options.
const StringOpt kStringOpts[] = {
    {"--spec", &Options::spec},         {"--out", &Options::out},
    {"--dump", &Options::dump},         {"--dump-room", &Options::dumpRoom},
    {"--shaders", &Options::shaders},   {"--key-prefix", &Options::keyPrefix},
    {"--feed", &Options::feed},
};
// A flag's row can only set its field to true; no argument sets it back.
const FlagOpt kFlagOpts[] = {
    {"--no-feed", &Options::noFeed},     {"--mono", &Options::mono},   {"--no-mask", &Options::noMask},
    {"--orphan-ok", &Options::orphanOk}, {"--dump-view", &Options::dumpView},
    {"--bench", &Options::bench},        {"--once", &Options::once},   {"--force", &Options::force},
    {"--demo", &Options::demo},
};
const NumberOpt kNumberOpts[] = {
    {"--phase", &Options::phase},         {"--scale", &Options::scale},
    {"--fps", &Options::fps},             {"--feed-hz", &Options::feedHz},
    {"--idle-hz", &Options::idleHz},      {"--warmup", &Options::warmup},
    {"--margin", &Options::margin},       {"--room-depth", &Options::roomDepth},
    {"--predict-ms", &Options::predictMs}, {"--timeout", &Options::timeout},
};

// In these three lists the position matters: applyValue turns the index that pick returns into a
// setting, so reordering words changes their meaning without any compile error.
const char* const kDashWords[] = {"off", "on", "auto", nullptr};
const char* const kBackdropWords[] = {"room", "room-hole", "stripes", nullptr};
const char* const kViewContentWords[] = {"none", "hero", "hero-art", nullptr};

bool takesValue(const char* a) {
  for (const auto& s : kStringOpts)
    if (!std::strcmp(a, s.name)) return true;
  for (const auto& n : kNumberOpts)
    if (!std::strcmp(a, n.name)) return true;
  // These names have no table row and must match the ones applyValue compares by hand. One missing
  // here is refused as unknown before applyValue is ever reached.
  for (const char* v : {"--debug-view", "--dash", "--zone", "--test-backdrop", "--test-head", "--selftest",
                        "--view-content"})
    if (!std::strcmp(a, v)) return true;
  return false;
}

// Handles one option that takes a value. False when the value is outside the option's words.
bool applyValue(Options& o, const char* a, const char* v) {
  for (const auto& s : kStringOpts)
    if (!std::strcmp(a, s.name)) {
      // Member access binds tighter than `.*`, so this reads as o.*(s.field): the row picks the
      // member and `o` supplies the object.
      o.*s.field = v;
      return true;
    }
  for (const auto& n : kNumberOpts)
    if (!std::strcmp(a, n.name)) {
      o.*n.field = readNumber(v);
      return true;
    }
  if (!std::strcmp(a, "--debug-view")) {
    o.debugView = int(std::strtol(v, nullptr, 10));
    return true;
  }
  if (!std::strcmp(a, "--dash")) {
    int i = pick(v, kDashWords);
    if (i < 0) return false;
    // The index is not the enum's value, so it is mapped rather than cast: "off" is word 0 but
    // DashMode::Off is 1, and "auto" is word 2 but DashMode::Follow is 0.
    o.dash = i == 0 ? DashMode::Off : i == 1 ? DashMode::On : DashMode::Follow;
    return true;
  }
  if (!std::strcmp(a, "--zone")) return readTriple(v, o.zone);
  if (!std::strcmp(a, "--test-head")) return readTriple(v, o.testHead);
  if (!std::strcmp(a, "--test-backdrop")) {
    int i = pick(v, kBackdropWords);
    if (i < 0) return false;
    // "room-hole" is index 1: the Room pattern with testHole set. Both fields are written each
    // time, so a later "--test-backdrop room" clears the hole again.
    o.testBackdrop = i == 2 ? TestBackdrop::Stripes : TestBackdrop::Room;
    o.testHole = i == 1;
    return true;
  }
  if (!std::strcmp(a, "--selftest")) {
    // strcmp gives nonzero on a difference, so every word but "phase" is turned down.
    if (std::strcmp(v, "phase")) return false;
    o.selftest = v;
    return true;
  }
  if (!std::strcmp(a, "--view-content")) {
    int i = pick(v, kViewContentWords);
    if (i < 0) return false;
    o.viewContent = i == 1 ? ViewContent::Hero : i == 2 ? ViewContent::HeroArt : ViewContent::None;
    return true;
  }
  return false;
}

// fmaxf/fminf so that a value read as NaN ends at the lower bound instead of passing through.
float clampTo(float v, float lo, float hi) { return std::fminf(std::fmaxf(v, lo), hi); }

}  // namespace

int parseOptions(int argc, char** argv, Options& o) {
  // Starts at 1 to pass over the program's name. When an option is repeated the later value
  // replaces the earlier one.
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // Help wins only if the walk gets this far: a bad argument before it is refused first, and
    // right after a value option it is taken as that option's value.
    if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
      logging::say("process", logging::Level::info, "%s", kHelpText);
      std::fflush(stdout);
      return exitStatus(ExitCode::Stopped);
    }
    bool flag = false;
    for (const auto& f : kFlagOpts)
      if (!std::strcmp(a, f.name)) {
        o.*f.field = true;
        flag = true;
      }
    if (flag) continue;
    if (!takesValue(a)) return refuse("unknown option " + std::string(a));
    if (i + 1 >= argc) return refuse(std::string(a) + " needs a value");
    // The increment consumes the value, whatever it looks like: "--dump --once" stores "--once" as
    // the directory and leaves the flag unset.
    if (!applyValue(o, a, argv[++i])) return refuse(std::string(a) + " needs a value");
  }
  if (o.keyPrefix.empty()) return refuse("--key-prefix must not be empty");
  // The prefix names the default status file beside the lock directory's files: one that holds a
  // "/" or is a directory's own name would put it elsewhere.
  if (o.keyPrefix.find('/') != std::string::npos || o.keyPrefix == "." || o.keyPrefix == "..")
    return refuse("--key-prefix must not contain \"/\" or be \".\" or \"..\"");
  // With the prefix "lab." the path becomes "/dev/shm/tzo/lab.out.json"; the default prefix has a
  // name of its own, with a dash. An explicit empty --out also ends up here.
  if (o.out.empty())
    o.out = o.keyPrefix == "vitrd." ? "/dev/shm/tzo/vitrd-out.json" : "/dev/shm/tzo/" + o.keyPrefix + "out.json";
  // Done after the walk so that the test backdrop turns the feed off wherever it stood on the
  // command line.
  if (o.testBackdrop != TestBackdrop::None) o.noFeed = true;
  o.scale = clampTo(o.scale, 0.25f, 1.5f);
  // The lower bound of 1 also catches text that is no number: "--fps abc" reads as 0 and ends as
  // 1.
  o.fps = clampTo(o.fps, 1, 144);
  o.feedHz = clampTo(o.feedHz, 1, 60);
  // Zero stays allowed here, unlike for the two rates above, since it means no idle shots.
  o.idleHz = clampTo(o.idleHz, 0, 60);
  return -1;
}

}  // namespace tzo::vitrd

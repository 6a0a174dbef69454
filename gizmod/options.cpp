#include "options.h"

#include <openvr.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exit_code.h"
#include "log.h"

namespace tzo::gizmod {

namespace {

const char kUsage[] =
    "usage: gizmod --model DIR [--spec PATH] [--out PATH] [--key KEY] [--fps N] [--orphan-ok]";

// What --help prints: each option's text in one column, defaults as the man page gives them
// (tests/install/man_help_test.py keeps the two in step).
const char kHelp[] =
    "gizmod --model DIR [options]: draws the hand-held music player as the overlay gizmod.pod\n"
    "  --model DIR    the asset directory (required; the package's players are in /usr/share/tzo/models)\n"
    "  --spec PATH    device spec to follow (default /dev/shm/tzo/gizmod.json)\n"
    "  --out PATH     status file (default /dev/shm/tzo/gizmod-out.json); PATH.lock keeps a second\n"
    "                 gizmod with the same status file out\n"
    "  --key KEY      overlay key, 1 to 127 bytes (default gizmod.pod)\n"
    "  --fps N        frame rate limit (default 72; below 10 counts as 10)\n"
    "  --orphan-ok    keep running when the parent process exits (runs started by hand)\n"
    "Files: /dev/shm/tzo/gizmod-video (the screen's video), /tmp/tzo/gizmod-dump.req (while it exists\n"
    "the next frame is dumped to /tmp/tzo/gizmod-dump.rgba and .json), /tmp/tzo/gizmod-debug.\n"
    "Exit codes: 0 stopped, 1 setup error, 2 bad arguments, 75 temporary (SteamVR absent or gone,\n"
    "another gizmod holds the status file).\n";

// An argument error: one line on standard error, then the usage.
int refuse(const std::string& line) {
  logging::sayErr("gizmod", logging::Level::error, "%s", line.c_str());
  logging::sayErr("gizmod", logging::Level::error, "%s", kUsage);
  return exitStatus(ExitCode::BadArguments);
}

// A decimal number of finite float magnitude, the whole text used.
bool parseFps(const char* s, float& out) {
  if (*s == 0) return false;
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(s, &end);
  if (*end != 0 || errno == ERANGE || !std::isfinite(d) || std::fabs(d) > 3.4e38) return false;
  out = float(d);
  return true;
}

}  // namespace

int parseGizmodOptions(int argc, char** argv, GizmodOptions& opts) {
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // A value option at the end of the line takes the empty string.
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    std::string* text = nullptr;
    if (!std::strcmp(a, "--spec"))
      text = &opts.spec;
    else if (!std::strcmp(a, "--out"))
      text = &opts.out;
    else if (!std::strcmp(a, "--model"))
      text = &opts.model;
    else if (!std::strcmp(a, "--key"))
      text = &opts.key;
    if (text) {
      *text = value;
      i++;
      continue;
    }
    if (!std::strcmp(a, "--fps")) {
      if (!parseFps(value, opts.fps))
        return refuse("--fps needs a number, not \"" + std::string(value) + "\"");
      i++;
      continue;
    }
    if (!std::strcmp(a, "--help")) {
      std::fputs(kHelp, stdout);
      return exitStatus(ExitCode::Stopped);
    }
    if (!std::strcmp(a, "--orphan-ok")) {
      opts.orphanOk = true;
      continue;
    }
    return refuse("unknown option " + std::string(a));
  }
  // The runtime takes keys of 1 to 127 bytes: any other fails every creation, which no later
  // start would mend.
  if (opts.key.empty() || opts.key.size() >= vr::k_unVROverlayMaxKeyLength) {
    logging::sayErr("gizmod", logging::Level::error, "--key must be 1 to %u bytes, not %zu",
                    vr::k_unVROverlayMaxKeyLength - 1, opts.key.size());
    logging::sayErr("gizmod", logging::Level::error, "%s", kUsage);
    return exitStatus(ExitCode::BadArguments);
  }
  if (opts.model.empty()) {
    logging::sayErr("gizmod", logging::Level::error, "--model DIR is required");
    return exitStatus(ExitCode::BadArguments);
  }
  return -1;
}

}  // namespace tzo::gizmod

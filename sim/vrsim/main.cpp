// vrsim: the simulated SteamVR runtime (`vrsim run`) and its control command (`vrsim ctl`).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ctl.h"
#include "env.h"
#include "server.h"
#include "web_access.h"

namespace {

// Goes to standard output when help is asked for and to standard error after a mistake. The
// defaults it states for --status are set in main, so the two must change together.
const char* const kUsage =
    "usage:\n"
    "  vrsim run [--register] [--scene FILE] [--socket PATH] [--http [ADDR:]PORT [--status FILE]...]\n"
    "      Serve the simulated runtime (processes vrserver and vrcompositor) until \"vrsim ctl stop\",\n"
    "      SIGTERM or SIGINT. Prints \"vrsim ready SOCKET\" once it accepts clients. --register also\n"
    "      names it in the user's OpenVR path registry while it runs (never replacing another runtime's).\n"
    "      --http serves the wearer's view and the controls as a web page on PORT of ADDR\n"
    "      (default 127.0.0.1; PORT 0 picks a free one) and prints \"vrsim http URL\": the URL carries\n"
    "      this run's token, without which the page refuses every request. The page shows the line\n"
    "      of each --status file (default /dev/shm/tzo/vitrd-out.json and gizmod-out.json).\n"
    "  vrsim env [--socket PATH]\n"
    "      Print the shell lines (VR_OVERRIDE, VR_CONFIG_PATH, VR_LOG_PATH, VRSIM_SOCKET) that point\n"
    "      OpenVR applications at this vrsim: eval \"$(vrsim env)\". Needs the runtime module (vrclient.so).\n"
    "  vrsim ctl [--socket PATH] COMMAND [ARGS]\n"
    "      state | overlays | dashboard on [--show KEY] | dashboard off | head X Y Z [YAW PITCH ROLL]\n"
    "      mouse KEY X Y [--down|--up] [--button left|right]\n"
    "      controller left|right X Y Z [YAW PITCH ROLL] | controller left|right --absent|--present\n"
    "      controller left|right --untracked|--tracked\n"
    "      controller left|right --no-thumbstick|--thumbstick\n"
    "      controller left|right --render-model NAME\n"
    "      stick left|right X Y [--click]\n"
    "      steam KEY [--size WxH] [--at X Y Z] [--ypr YAW PITCH ROLL] [--width M] [--show|--hide]\n"
    "                [--remove] [--recreate]\n"
    "      quit-event | fail create|submit ERROR [COUNT] | fail import false|zero [COUNT]\n"
    "      fail init ERROR [COUNT] | vanish KEY | capture KEY FILE.png | kill-compositor | stop\n"
    "      view left|right|pair FILE.png [--size WxH]\n"
    "      place KEY [--like KEY] [--at X Y Z] [--ypr YAW PITCH ROLL] [--width M] [--bounds U0 V0 U1 V1]\n"
    "                [--sort N] [--stereo|--mono] [--on world|head|left|right] [--colour R G B]\n"
    "                [--alpha A] [--show|--hide]\n"
    "      place-box KEY --status FILE [--hand left|right] [--rot W X Y Z] [--centre X Y Z]\n"
    "                [--model video|nano] [--scale S]\n"
    "      camera [--absent|--present] [--no-mmap [STEP]] [--black] [--stall] [--eof] [--format FOURCC]\n"
    "             [--size WxH] [--stride N] [--hz N] [--latency MS] [--normal]\n"
    "      settings [SECTION KEY [VALUE]] | notifications\n"
    "The socket is --socket, else $VRSIM_SOCKET, else $XDG_RUNTIME_DIR/vrsim.sock, else\n"
    "/tmp/vrsim-<uid>.sock.\n";

}  // namespace

// Takes the mode from the first argument, reads the options that follow it, then hands over to the
// server, the env printer or the control command, whose result becomes the exit status. Mistakes
// in the command line found here exit with 2, while a request for help exits with 0.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    // No arguments at all is treated as a mistake, so the same text goes to standard error with
    // status 2.
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // The mode has to be the first word: in "vrsim --socket /tmp/s run" the mode is "--socket",
  // which ends as an unknown mode.
  std::string mode = args[0];
  vrsim::RunOptions run;
  std::string socket;
  size_t i = 1;
  // Outside run these words are not options, so they stop the loop below: env then rejects them as
  // unknown, and ctl passes them on as part of its command.
  auto runOption = [&](const std::string& a) {
    return mode == "run" && (a == "--scene" || a == "--http" || a == "--status");
  };
  // Options come before the command; "ctl" passes everything after them on.
  while (i < args.size() && (args[i] == "--socket" || runOption(args[i]) || (mode == "run" && args[i] == "--register"))) {
    // The one option without a value, so it advances by one and must be handled before the check
    // for a following word.
    if (args[i] == "--register") {
      run.registerRuntime = true;
      i++;
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "vrsim: %s needs a value\n", args[i].c_str());
      return 2;
    }
    // The next word is taken whatever it looks like, even if it starts with dashes. A repeated
    // --socket, --scene or --http replaces the earlier value, while each --status adds a file.
    const std::string& value = args[i + 1];
    if (args[i] == "--socket") socket = value;
    if (args[i] == "--scene") run.scene = value;
    if (args[i] == "--http") run.http = value;
    if (args[i] == "--status") run.statusFiles.push_back(value);
    i += 2;
  }
  if (mode == "run") {
    // The loop stops at the first word it does not know, so anything left over here is an error
    // and args[i] is the word to name.
    if (i != args.size()) {
      std::fprintf(stderr, "vrsim: unknown argument %s\n%s", args[i].c_str(), kUsage);
      return 2;
    }
    vrsim::ListenAddress listen;
    std::string error;
    // Parsed here so that a bad address is reported as a usage error before the server starts;
    // runServer is given the original text in run.http, not the parsed result.
    if (!run.http.empty() && !vrsim::parseListenAddress(run.http, listen, error)) {
      std::fprintf(stderr, "vrsim: --http %s: %s\n", run.http.c_str(), error.c_str());
      return 2;
    }
    // Has to come before the defaults are filled in: after that the list is never empty, and a
    // plain "vrsim run" would be refused for lacking --http.
    if (run.http.empty() && !run.statusFiles.empty()) {
      std::fprintf(stderr, "vrsim: --status is shown on the web page: it needs --http\n");
      return 2;
    }
    // The defaults apply only when no --status was given; a single one replaces both.
    if (run.statusFiles.empty()) run.statusFiles = {"/dev/shm/tzo/vitrd-out.json", "/dev/shm/tzo/gizmod-out.json"};
    run.socket = socket;
    return vrsim::runServer(run);
  }
  if (mode == "env") {
    if (i != args.size()) {
      std::fprintf(stderr, "vrsim: unknown argument %s\n%s", args[i].c_str(), kUsage);
      return 2;
    }
    return vrsim::printEnv(socket);
  }
  // i now stands at the command: for "vrsim ctl --socket /tmp/s state" it is 3, and runCtl gets
  // just "state". A --socket after the command belongs to ctl's arguments and is not read here.
  if (mode == "ctl") return vrsim::runCtl(socket, std::vector<std::string>(args.begin() + static_cast<long>(i), args.end()));
  std::fprintf(stderr, "vrsim: unknown mode %s\n%s", mode.c_str(), kUsage);
  return 2;
}

// vrsim: the simulated SteamVR runtime (`vrsim run`) and its control command (`vrsim ctl`).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ctl.h"
#include "env.h"
#include "server.h"

namespace {

const char* const kUsage =
    "usage:\n"
    "  vrsim run [--register] [--scene FILE] [--socket PATH]\n"
    "      Serve the simulated runtime (processes vrserver and vrcompositor) until \"vrsim ctl stop\",\n"
    "      SIGTERM or SIGINT. Prints \"vrsim ready SOCKET\" once it accepts clients. --register also\n"
    "      names it in the user's OpenVR path registry while it runs (never replacing another runtime's).\n"
    "  vrsim env [--socket PATH]\n"
    "      Print the shell lines (VR_OVERRIDE, VR_CONFIG_PATH, VR_LOG_PATH, VRSIM_SOCKET) that point\n"
    "      OpenVR applications at this vrsim: eval \"$(vrsim env)\". Needs the sdk build's runtime module.\n"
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
    "      camera [--absent|--present] [--no-mmap [STEP]] [--black] [--stall] [--eof] [--format FOURCC]\n"
    "             [--size WxH] [--stride N] [--hz N] [--latency MS] [--normal]\n"
    "The socket is --socket, else $VRSIM_SOCKET, else $XDG_RUNTIME_DIR/vrsim.sock, else\n"
    "/tmp/vrsim-<uid>.sock.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  std::string mode = args[0];
  std::string socket, scene;
  size_t i = 1;
  // Options come before the command; "ctl" passes everything after them on.
  bool registerRuntime = false;
  while (i < args.size() &&
         (args[i] == "--socket" || (mode == "run" && (args[i] == "--scene" || args[i] == "--register")))) {
    if (args[i] == "--register") {
      registerRuntime = true;
      i++;
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "vrsim: %s needs a value\n", args[i].c_str());
      return 2;
    }
    (args[i] == "--socket" ? socket : scene) = args[i + 1];
    i += 2;
  }
  if (mode == "run") {
    if (i != args.size()) {
      std::fprintf(stderr, "vrsim: unknown argument %s\n%s", args[i].c_str(), kUsage);
      return 2;
    }
    return vrsim::runServer({scene, socket, registerRuntime});
  }
  if (mode == "env") {
    if (i != args.size()) {
      std::fprintf(stderr, "vrsim: unknown argument %s\n%s", args[i].c_str(), kUsage);
      return 2;
    }
    return vrsim::printEnv(socket);
  }
  if (mode == "ctl") return vrsim::runCtl(socket, std::vector<std::string>(args.begin() + static_cast<long>(i), args.end()));
  std::fprintf(stderr, "vrsim: unknown mode %s\n%s", mode.c_str(), kUsage);
  return 2;
}

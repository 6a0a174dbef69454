// vrui: the stand-in of the headset's interface process. It follows the interface vrsim shows
// (the dashboard, the Steam overlays, the focus), writes both daemons' specs for it, follows their
// status files with inotify and places their overlays as the interface does, through vrsim's
// control socket.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "client_options.h"
#include "ctl_link.h"
#include "glass_placement.h"
#include "interface_spec.h"
#include "json.h"
#include "paths.h"
#include "place_box_args.h"
#include "wire.h"

using namespace tzo;

namespace {

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

constexpr int kTickMs = 40;  // how often the interface is looked at
constexpr float kFlick = 0.6f;  // a stick deflection that moves the focus once

// One control command; its answer, or false with the line printed.
bool ask(const std::string& socket, const Command& args, std::string& text) {
  int s = vrsim::connectTo(socket);
  if (s < 0) return false;
  bool ok = false;
  std::vector<int> fds;
  text.clear();
  bool answered = vrsim::exchange(s, args, ok, text, fds);
  close(s);
  for (int fd : fds) close(fd);
  if (answered && !ok) std::printf("vrui: %s: %s\n", args[0].c_str(), text.c_str());
  return answered && ok;
}

struct Daemon {
  std::string status;  // the status file's text; empty when there is none
  bool alive = false;
};

Daemon readDaemon(const std::string& path) {
  Daemon d;
  if (!readFile(path, d.status)) return {};
  JVal root;
  std::string error;
  if (!readDocument(d.status, root, error) || root.kind != JVal::Object) return {};
  double pid = root.num("pid", 0);
  const JVal* exiting = root.get("exiting");
  const JVal* ok = root.get("ok");
  bool stopped = (exiting && exiting->kind == JVal::Bool && exiting->boolean) ||
                 (ok && ok->kind == JVal::Bool && !ok->boolean);
  d.alive = !stopped && pid >= 1 && pid < 4194304 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
  return d;
}

struct Client {
  ClientOptions opt;
  std::string socket;
  long long seq = 0;
  std::string glassWritten, playerWritten;   // the specs last written, without their sequence
  std::map<std::string, std::string> steamKeyOf;  // surface name to its Steam overlay
  std::string placedGlass, placedPlayer;    // what was last placed, to place again only on change
  float lastStick = 0;
};

// The interface as the runtime shows it; false when the runtime does not answer.
bool lookAtInterface(Client& c, InterfaceState& s, std::map<std::string, ListedOverlay>& listed) {
  std::string state, focus, overlays;
  if (!ask(c.socket, {"state"}, state) || !ask(c.socket, {"overlays"}, overlays)) return false;
  JVal root;
  std::string error;
  if (!readDocument(state, root, error) || root.kind != JVal::Object) return false;
  const JVal* dash = root.get("dashboard");
  s.dashboard = dash && dash->kind == JVal::Bool && dash->boolean;
  // The left stick moves the focus (the right one is the player's wheel): once per flick.
  const JVal* controllers = root.get("controllers");
  const JVal* left = controllers ? controllers->get("left") : nullptr;
  const JVal* stick = left ? left->get("stick") : nullptr;
  float x = stick && stick->kind == JVal::Array && stick->items.size() == 2 ? static_cast<float>(stick->items[0].number) : 0;
  if (s.dashboard && (x > kFlick) != (c.lastStick > kFlick) && x > kFlick) ask(c.socket, {"focus", "next"}, focus);
  if (s.dashboard && (x < -kFlick) != (c.lastStick < -kFlick) && x < -kFlick) ask(c.socket, {"focus", "prev"}, focus);
  c.lastStick = x;
  if (!ask(c.socket, {"focus"}, focus) || !readDocument(focus, root, error)) return false;
  s.focus = static_cast<int>(root.num("focus", 0));
  if (!readOverlayListing(overlays, listed)) return false;
  s.windows.clear();
  for (const auto& [key, o] : listed) {
    if (!o.steam || !c.opt.carriesGlass(key)) continue;
    s.windows.push_back({key, o.mouseW, o.mouseH, o.visible, o.width, o.sortOrder});
  }
  return true;
}

void writeSpecs(Client& c, const InterfaceState& s) {
  std::string glass = glassSpec(s, 0);
  if (glass != c.glassWritten) {
    c.glassWritten = glass;
    std::string error;
    if (!writeAtomic(c.opt.glassSpec, glassSpec(s, ++c.seq), &error))
      std::printf("vrui: cannot write %s: %s\n", c.opt.glassSpec.c_str(), error.c_str());
    else
      std::printf("vrui: glass spec %lld: dashboard %s, focus on card %d, %zu surfaces\n", c.seq,
                  s.dashboard ? "on" : "off", s.focus, s.windows.size());
    c.steamKeyOf.clear();
    for (const SteamWindow& w : s.windows) c.steamKeyOf[surfaceName(w.key)] = w.key;
  }
  PlayerSpec p = c.opt.player;
  p.open = s.dashboard;
  std::string player = playerSpec(p);
  if (player != c.playerWritten) {
    c.playerWritten = player;
    std::string error;
    if (!writeAtomic(c.opt.playerSpec, player, &error))
      std::printf("vrui: cannot write %s: %s\n", c.opt.playerSpec.c_str(), error.c_str());
  }
}

// Without a spec of its own the surfaces' Steam overlays come from the spec vitrd follows, and a
// surface it does not name backs the Steam overlay of its own name (as vitrd --demo's "main").
void learnSteamKeys(Client& c, const std::map<std::string, ListedOverlay>& listed) {
  c.steamKeyOf.clear();
  for (const auto& [key, o] : listed)
    if (o.steam) c.steamKeyOf[surfaceName(key)] = key;
  std::string text, error;
  JVal root;
  if (!readFile(c.opt.glassSpec, text) || !readDocument(text, root, error)) return;
  const JVal* surfaces = root.get("surfaces");
  if (!surfaces || surfaces->kind != JVal::Array) return;
  for (const JVal& s : surfaces->items) {
    const JVal* name = s.get("name");
    const JVal* key = s.get("overlayKey");
    if (name && key && name->kind == JVal::String && key->kind == JVal::String) c.steamKeyOf[name->text] = key->text;
  }
}

// Places or hides the glass and the player when anything they depend on changed.
void place(Client& c, const InterfaceState& s, const std::map<std::string, ListedOverlay>& listed) {
  if (c.opt.placeOnly) learnSteamKeys(c, listed);
  Daemon glass = readDaemon(c.opt.glassStatus);
  std::vector<std::string> notes;
  std::vector<Command> commands;
  if (!glass.status.empty()) commands = glassCommands(glass.status, c.steamKeyOf, listed, s.dashboard && glass.alive, notes);
  // Placed again when an overlay is made again under its key (a new handle: a restarted vitrd, a
  // lost overlay rebuilt) or the Steam overlay it follows moves.
  std::string signature;
  for (const Command& cmd : commands)
    for (const std::string& w : cmd) {
      signature += w + " ";
      auto it = listed.find(w);
      if (it == listed.end()) continue;
      const ListedOverlay& o = it->second;
      signature += std::to_string(o.handle);
      for (float p : o.position) signature += printed(" %.4f", p);
      signature += "; ";
    }
  if (signature != c.placedGlass) {
    c.placedGlass = signature;
    for (const std::string& n : notes) std::printf("vrui: %s\n", n.c_str());
    std::string answer;
    for (const Command& cmd : commands)
      if (!ask(c.socket, cmd, answer)) c.placedGlass.clear();  // tried again at the next change
    if (!commands.empty()) std::printf("vrui: glass %s (%zu placements)\n", glass.alive && s.dashboard ? "placed" : "hidden", commands.size());
  }

  Daemon player = readDaemon(c.opt.playerStatus);
  std::string key = c.opt.playerKey;
  auto shownPlayer = listed.find(key);
  bool show = s.dashboard && player.alive && shownPlayer != listed.end();
  // A new overlay handle is a restarted daemon: its box is placed again.
  std::string want = show ? player.status.substr(0, player.status.find("\"frames\"")) + std::to_string(shownPlayer->second.handle) : "hidden";
  if (want == c.placedPlayer) return;
  c.placedPlayer = want;
  std::string answer;
  if (show) {
    std::vector<std::string> sent, args = {"place-box", key, "--status", c.opt.playerStatus, "--hand", c.opt.player.hand,
                                           "--model", c.opt.player.model};
    std::string error;
    if (!vrsim::placeBoxArgs(args, sent, error)) {
      std::printf("vrui: %s\n", error.c_str());
      c.placedPlayer.clear();
    } else if (!ask(c.socket, sent, answer)) {
      c.placedPlayer.clear();
    } else {
      std::printf("vrui: player placed on the %s controller\n", c.opt.player.hand.c_str());
    }
    return;
  }
  int hidden = 0;
  for (const std::string& face : boxOverlayKeys(key)) {
    auto it = listed.find(face);
    if (it != listed.end() && it->second.visible && ask(c.socket, {"place", face, "--hide"}, answer)) hidden++;
  }
  if (hidden) std::printf("vrui: player hidden\n");
}

// Watches the status files' folders: any write, rename or removal there wakes the loop.
int watchStatusFolders(const ClientOptions& opt) {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  for (const std::string& path : {opt.glassStatus, opt.playerStatus}) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (inotify_add_watch(fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE) < 0)
      std::printf("vrui: cannot watch %s (%s); looking every %d ms instead\n", dir.c_str(), std::strerror(errno), kTickMs);
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  Client c;
  std::string error;
  if (!parseClientOptions(argc, argv, c.opt, error)) {
    std::fprintf(stderr, "vrui: %s\n%s\n", error.c_str(), kClientUsage);
    return 2;
  }
  if (c.opt.help) {
    std::printf("%s\n", kClientUsage);
    return 0;
  }
  c.socket = vrsim::socketPath(c.opt.socket);
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // The specs' folder, as the daemons make it: private to this user (it holds vitrd's room map).
  if (!c.opt.placeOnly)
    for (const std::string& spec : {c.opt.glassSpec, c.opt.playerSpec}) mkdirs(dirname(spec), kPrivateDirMode);
  int watch = watchStatusFolders(c.opt);
  std::printf("vrui: following %s\n", c.socket.c_str());
  int misses = 0;
  while (!g_stop) {
    InterfaceState s;
    std::map<std::string, ListedOverlay> listed;
    if (lookAtInterface(c, s, listed)) {
      misses = 0;
      if (!c.opt.placeOnly) writeSpecs(c, s);
      place(c, s, listed);
      if (c.opt.once) break;
    } else if (++misses * kTickMs > 2000) {
      std::printf("vrui: the runtime went away; stopping\n");
      break;
    }
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, watch >= 0 ? 1 : 0, kTickMs) > 0) {
      char buf[4096];
      while (read(watch, buf, sizeof buf) > 0) {
      }
    }
  }
  if (watch >= 0) close(watch);
  return misses ? 1 : 0;
}

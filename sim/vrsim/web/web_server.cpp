#include "web_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "daemon_status.h"
#include "json.h"
#include "outside_file.h"
#include "png.h"
#include "web_assets.h"
#include "web_bridge.h"
#include "web_gate.h"
#include "web_view.h"
#include "wire.h"

namespace vrsim {

struct WebServer {
  WebOptions opt;
  int port = 0;
  std::string token;
  httplib::Server http;
  std::thread thread;
  WebBridge bridge;
  ViewStream view;
  std::mutex encoding;  // held while a texture is read and encoded: one at a time
  int boundFd = -1;     // the descriptor the library bound, then its private socket behind the gate
  std::string innerPath;
  WebGate* gate = nullptr;
};

namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr size_t kMaxStatusFileBytes = 1 << 20;
constexpr uint64_t kFrameWaitNs = 1000000000ull;
// A texture the page shows is at most this many pixels a side (larger ones are downscaled), so one
// request costs at most 2048 x 2048 x 4 bytes of pixels and their PNG.
constexpr uint32_t kMaxTextureSide = 2048;

const char* const kTokenHeader = "X-Vrsim-Token";

void closeAll(std::vector<int>& fds) {
  for (int fd : fds) close(fd);
  fds.clear();
}

void reply(httplib::Response& res, int status, const std::string& json) {
  res.status = status;
  res.set_content(json, "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
  reply(res, status, "{\"error\": " + jsonEscape(why) + "}");
}

const WebAsset* assetNamed(std::string_view name) {
  for (const WebAsset& a : kWebAssets)
    if (name == a.name) return &a;
  return nullptr;
}

// The page's files by the path they are served at.
const WebAsset* assetFor(const std::string& path) {
  if (path == "/") return assetNamed("page.html");
  if (path == "/page.css" || path == "/page.js") return assetNamed(path.substr(1));
  return nullptr;
}

void serveAsset(httplib::Response& res, const char* name, const char* type) {
  const WebAsset* a = assetNamed(name);
  if (!a) return refuse(res, 404, "no such file");
  res.set_content(a->text.data(), a->text.size(), type);
}

// Host, token and, for changes, Origin: a request that fails any of them gets 403 and goes no
// further.
httplib::Server::HandlerResponse admit(const WebServer& w, const httplib::Request& req, httplib::Response& res) {
  // Each header the checks read must come once: with two, a check could read one while another
  // layer acts on the other.
  for (const char* name : {"Host", "Origin", kTokenHeader, "Content-Length"}) {
    if (req.get_header_value_count(name) > 1) {
      refuse(res, 403, std::string("repeated ") + name + " header");
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
  }
  // Refused before the body is waited for: a length beyond the limit is answered at once.
  if (req.has_header("Content-Length") && !bodyLengthAllowed(req.get_header_value("Content-Length"), kMaxBodyBytes)) {
    refuse(res, 413, "a request body is at most " + std::to_string(kMaxBodyBytes) + " bytes");
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (!hostAllowed(w.opt.listen, w.port, req.get_header_value("Host"))) {
    refuse(res, 403, "unexpected Host header");
    return httplib::Server::HandlerResponse::Handled;
  }
  // The page's own files are the same bytes for everyone and show nothing of the world; the page
  // asks for them before its script can add the token.
  if (req.method == "GET" && assetFor(req.path)) return httplib::Server::HandlerResponse::Unhandled;
  std::string given = req.has_header(kTokenHeader) ? req.get_header_value(kTokenHeader) : req.get_param_value("token");
  if (!tokenMatches(w.token, given)) {
    refuse(res, 403, "this page needs the token that vrsim printed at start-up");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (req.method != "GET" && !originAllowed(req.get_header_value("Origin"), req.get_header_value("Host"))) {
    refuse(res, 403, "changes are accepted from this page only");
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void control(WebServer& w, const httplib::Request& req, httplib::Response& res) {
  std::vector<std::string> args;
  std::string error;
  if (!parsePageCommand(req.body, args, error)) return refuse(res, 400, error);
  if (!pageCommandAllowed(args)) return refuse(res, 403, "not a command of this page: " + args[0]);
  // The page shows and hides the Steam overlays there are; making new ones is for `vrsim ctl`.
  if (args[0] == "steam") args.push_back("--existing");
  CtlReply r;
  if (!askRuntime(w.bridge, args, r)) return refuse(res, 503, r.text);
  closeAll(r.fds);
  if (!r.ok) return refuse(res, 400, r.text);
  reply(res, 200, r.text);
}

// The text of a read command, or "null" when the runtime did not give it.
std::string ask(WebServer& w, const std::vector<std::string>& args) {
  CtlReply r;
  bool ok = askRuntime(w.bridge, args, r) && r.ok;
  closeAll(r.fds);
  return ok ? r.text : "null";
}

std::string daemonsJson(const WebServer& w) {
  std::string j = "[";
  for (const std::string& path : w.opt.statusFiles) {
    OutsideFile f;
    std::string line = readOutsideFile(path, kMaxStatusFileBytes, f) == OutsideRead::Read ? statusLineOf(f.bytes)
                                                                                          : "no status file";
    std::string name = path.substr(path.find_last_of('/') + 1);
    j += (j.size() > 1 ? ", " : "") + std::string("{\"file\": ") + jsonEscape(name) + ", \"line\": " + jsonEscape(line) + "}";
  }
  return j + "]";
}

void status(WebServer& w, httplib::Response& res) {
  char view[160];
  std::snprintf(view, sizeof view, "{\"fps\": %.1f, \"frames\": %llu, \"renderMs\": %.1f, \"size\": [%d, %d]}",
                double(w.view.fpsTimes100.load()) / 100, static_cast<unsigned long long>(w.view.rendered.load()),
                double(w.view.renderNs.load()) / 1e6, w.view.width.load(), w.view.height.load());
  reply(res, 200,
        std::string("{\"view\": ") + view + ", \"state\": " + ask(w, {"state"}) + ", \"overlays\": " +
            ask(w, {"overlays"}) + ", \"camera\": " + ask(w, {"camera"}) + ", \"daemons\": " + daemonsJson(w) + "}");
}

void frame(WebServer& w, const httplib::Request& req, httplib::Response& res) {
  std::shared_ptr<const ViewFrame> f = awaitFrame(w.view, frameAfter(req.get_param_value("after")), kFrameWaitNs);
  if (!f) {
    res.status = 204;
    return;
  }
  res.set_header("X-Frame-Seq", std::to_string(f->seq));
  // The frame stays alive while it is sent, however the renderer moves on meanwhile.
  res.set_content_provider(f->jpeg.size(), "image/jpeg",
                           [f](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(f->jpeg.data() + offset, length);
                           });
}

void texture(WebServer& w, const httplib::Request& req, httplib::Response& res) {
  std::string key = req.get_param_value("key");
  if (key.empty() || key.size() > kMaxPageWordBytes) return refuse(res, 400, "wants ?key=OVERLAY");
  std::unique_lock<std::mutex> one(w.encoding, std::try_to_lock);
  if (!one.owns_lock()) {
    res.set_header("Retry-After", "1");
    return refuse(res, 503, "another texture is being read; try again");
  }
  CtlReply r;
  if (!askRuntime(w.bridge, {"capture", key}, r)) return refuse(res, 503, r.text);
  if (!r.ok) {
    closeAll(r.fds);
    return refuse(res, 404, r.text);
  }
  JVal v;
  std::string error, png;
  std::vector<uint8_t> rgba;
  uint32_t outW = 0, outH = 0;
  bool good = readDocument(r.text, v, error) && v.kind == JVal::Object;
  const JVal* format = good ? v.get("format") : nullptr;
  uint32_t width = static_cast<uint32_t>(v.num("width", 0)), height = static_cast<uint32_t>(v.num("height", 0));
  good = good && r.fds.size() == 1 &&
         readCapturePixelsScaled(r.fds[0], width, height, static_cast<uint32_t>(v.num("stride", 0)),
                                 static_cast<uint32_t>(v.num("offset", 0)),
                                 format && format->kind == JVal::String ? format->text : "", kMaxTextureSide, rgba,
                                 outW, outH, error) &&
         encodePng(rgba, outW, outH, png);
  closeAll(r.fds);
  if (!good) return refuse(res, 500, "cannot read the texture: " + error);
  if (outW != width || outH != height)
    res.set_header("X-Texture-Size", std::to_string(width) + "x" + std::to_string(height));
  res.set_content(png, "image/png");
}

// The library accepts on the descriptor it bound and offers no hook before a connection takes one
// of its threads, so the gate takes the bound port over and the library's descriptor becomes the
// private socket the gate relays admitted connections to.
bool putGateInFront(WebServer& w) {
  int inner = listenPrivately(w.innerPath);
  if (inner < 0) return false;
  int port = fcntl(w.boundFd, F_DUPFD_CLOEXEC, 0);
  if (port < 0 || dup3(inner, w.boundFd, O_CLOEXEC) < 0) {
    std::fprintf(stderr, "vrsim: cannot put the web page's gate in front of its server\n");
    if (port >= 0) close(port);
    close(inner);
    return false;
  }
  close(inner);
  listen(port, SOMAXCONN);  // the library listened with a short backlog; the gate drains it fast
  GateLimits limits;
  limits.served = kWebThreads - limits.reserved;  // an admitted connection never waits for a thread
  w.gate = startWebGate(port, w.innerPath, w.token, limits);
  return w.gate != nullptr;
}

std::string urlHost(const ListenAddress& a) { return a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host; }

}  // namespace

WebServer* startWeb(const WebOptions& opt) {
  auto* w = new WebServer;
  w->opt = opt;
  w->token = makeToken();
  if (w->token.empty() || !openBridge(w->bridge)) {
    std::fprintf(stderr, "vrsim: cannot make the web page's token or wake-up\n");
    closeBridge(w->bridge);
    delete w;
    return nullptr;
  }
  httplib::Server& s = w->http;
  s.new_task_queue = [] { return new httplib::ThreadPool(kWebThreads); };
  s.set_payload_max_length(kMaxBodyBytes);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(2, 0);  // a viewer that stops reading loses its connection, not the server a thread
  s.set_keep_alive_timeout(2);
  s.set_tcp_nodelay(true);
  s.set_socket_options([w](socket_t sock) {
    httplib::default_socket_options(sock);
    w->boundFd = sock;  // the last one offered is the one bound
  });
  s.set_default_headers({{"Cache-Control", "no-store"},
                         {"Referrer-Policy", "no-referrer"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"},
                         {"Content-Security-Policy",
                          "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'; form-action 'none'"}});
  s.set_pre_routing_handler([w](const httplib::Request& req, httplib::Response& res) { return admit(*w, req, res); });
  s.Get("/", [](const httplib::Request&, httplib::Response& res) { serveAsset(res, "page.html", "text/html; charset=utf-8"); });
  s.Get("/page.css", [](const httplib::Request&, httplib::Response& res) { serveAsset(res, "page.css", "text/css"); });
  s.Get("/page.js", [](const httplib::Request&, httplib::Response& res) {
    serveAsset(res, "page.js", "text/javascript");
  });
  s.Get("/frame", [w](const httplib::Request& req, httplib::Response& res) { frame(*w, req, res); });
  s.Get("/api/status", [w](const httplib::Request&, httplib::Response& res) { status(*w, res); });
  s.Get("/api/texture", [w](const httplib::Request& req, httplib::Response& res) { texture(*w, req, res); });
  s.Post("/api/ctl", [w](const httplib::Request& req, httplib::Response& res) { control(*w, req, res); });

  w->port = opt.listen.port;
  bool bound = w->port == 0 ? (w->port = s.bind_to_any_port(opt.listen.host)) > 0 : s.bind_to_port(opt.listen.host, w->port);
  if (!bound) {
    std::fprintf(stderr, "vrsim: cannot listen for the web page on %s port %d\n", opt.listen.host.c_str(), opt.listen.port);
    closeBridge(w->bridge);
    delete w;
    return nullptr;
  }
  if (!putGateInFront(*w)) {
    closeBridge(w->bridge);
    removePrivateSocket(w->innerPath);
    delete w;
    return nullptr;
  }
  startViewStream(w->view, w->bridge);
  w->thread = std::thread([w] { w->http.listen_after_bind(); });
  std::printf("vrsim http http://%s:%d/?token=%s\n", urlHost(opt.listen).c_str(), w->port, w->token.c_str());
  if (!opt.listen.loopback)
    std::printf("vrsim: the web page listens on %s, beyond this machine: anyone with the address above can steer it\n",
                opt.listen.host.c_str());
  return w;
}

int webWakeFd(const WebServer& w) { return w.bridge.wakeFd; }

bool serveWebCommands(Runtime& rt, WebServer& w, uint64_t nowNs) { return answerWebCommands(rt, w.bridge, nowNs); }

void stopWeb(WebServer* w) {
  if (!w) return;
  closeBridge(w->bridge);  // whoever waits for the loop (a handler, the view) gives up at once
  stopViewStream(w->view);
  stopWebGate(w->gate);
  w->http.stop();
  if (w->thread.joinable()) w->thread.join();
  removePrivateSocket(w->innerPath);
  delete w;
}

}  // namespace vrsim

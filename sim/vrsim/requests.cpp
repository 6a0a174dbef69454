#include "requests.h"

#include <fcntl.h>
#include <algorithm>
#include <openvr.h>
#include <unistd.h>

#include <cstdio>

#include "control.h"
#include "ops.h"
#include "publish.h"
#include "wire.h"

namespace vrsim {
namespace {

constexpr uint32_t kMaxCtlArgs = 64;
constexpr uint32_t kMaxNote = 256;

size_t applications(const Runtime& rt) {
  size_t n = 0;
  for (const auto& [id, c] : rt.clients) n += c.hello;
  return n;
}

bool hello(Runtime& rt, Client& c, Reader& r, Writer& w) {
  uint32_t appType = r.u32(), version = r.u32();
  if (!r.done()) return false;
  uint32_t error = vr::VRInitError_None;
  if (version != kProtocolVersion) {
    error = vr::VRInitError_Driver_RuntimeOutOfDate;
  } else if (appType >= vr::VRApplication_VRMonitor) {
    error = vr::VRInitError_Init_InvalidApplicationType;  // the types reserved for the runtime's own programs
  } else if (takeFault(rt.failInit, error)) {
  } else if (applications(rt) >= kMaxClients) {
    error = vr::VRInitError_Init_TooManyObjects;  // the rest of the table is kept for control commands
  }
  if (error == vr::VRInitError_None) {
    c.hello = true;
    c.appType = appType;
  }
  w.u32(error);
  return true;
}

// The state page's descriptor goes with the reply (in `fd`) when the runtime has a page for it.
bool statePage(Runtime& rt, Client& c, Reader& r, Writer& w, int& fd) {
  if (!r.done()) return false;
  if (assignPageSlot(rt, c)) fd = fcntl(rt.pageFd, F_DUPFD_CLOEXEC, 0);
  w.u8(fd >= 0 ? 1 : 0);
  w.u32(fd >= 0 ? c.pageSlot : kNoSlot);
  return true;
}

bool control(Runtime& rt, Reader& r, uint32_t seq, uint64_t nowNs, std::vector<OutPacket>& replies) {
  uint32_t argc = r.u32();
  if (!r.ok || argc > kMaxCtlArgs) return false;
  std::vector<std::string> args;
  for (uint32_t i = 0; i < argc; i++) args.push_back(r.str(4096));
  if (!r.done()) return false;
  CtlReply reply = runControl(rt, args, nowNs);
  // One descriptor rides each packet: a reply with more descriptors than text chunks sends empty
  // chunks for the rest.
  size_t chunks = std::max((reply.text.size() + kCtlChunk - 1) / kCtlChunk, std::max<size_t>(reply.fds.size(), 1));
  for (size_t i = 0; i < chunks; i++) {
    size_t pos = std::min(i * kCtlChunk, reply.text.size());
    size_t piece = std::min(kCtlChunk, reply.text.size() - pos);
    Writer w;
    w.u32(seq);
    w.u8(i + 1 < chunks ? 1 : 0);
    w.u8(reply.ok ? 1 : 0);
    w.str(reply.text.substr(pos, piece));
    OutPacket p;
    p.bytes = w.bytes;
    if (i < reply.fds.size()) p.fd = reply.fds[i];
    replies.push_back(p);
  }
  return true;
}

// A line from the application's client library (a call it cannot make as asked) for the log.
bool note(const Client& c, Reader& r) {
  std::string text = r.str(kMaxNote);
  if (!r.done()) return false;
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  std::printf("vrsim: pid %d: %s\n", c.pid, text.c_str());
  return true;
}

// The camera stand-in's requests: the open (with the ring's descriptor in `fd`) and its notes.
bool camera(Runtime& rt, Client& c, uint32_t op, Reader& r, Writer& w, int& fd, bool& answered) {
  if (op == OpCameraNote) {
    uint32_t mode = r.u32(), buffers = r.u32();
    uint64_t delivered = r.u64();
    if (!r.done() || !c.camera) return false;
    noteCamera(rt, c, mode, buffers, delivered);
    answered = true;  // notes have no reply
    return true;
  }
  std::string path = r.str(4096);
  uint32_t error = 0;
  if (!r.done() || c.camera || !openCamera(rt, c, path, error, fd)) return false;
  c.camera = error == 0;
  w.u32(error);
  return true;
}

}  // namespace

bool handleRequest(Runtime& rt, Client& c, const uint8_t* data, size_t size, int fd, uint64_t nowNs,
                   std::vector<OutPacket>& replies) {
  Reader r(data, size);
  uint32_t op = r.u32(), seq = r.u32();
  Writer w;
  w.u32(seq);
  bool good = r.ok;
  bool answered = false;
  int replyFd = -1;
  if (good && op == OpCtl) {
    good = control(rt, r, seq, nowNs, replies);
    answered = true;
  } else if (good && (op == OpCameraOpen || op == OpCameraNote)) {
    good = !c.hello && camera(rt, c, op, r, w, replyFd, answered);
  } else if (good && op == OpHello) {
    good = !c.hello && !c.camera && hello(rt, c, r, w);
  } else if (good && !c.hello) {
    good = false;  // an application says hello before anything else
  } else if (good && op == OpNote) {
    good = note(c, r);
  } else if (good && op == OpStatePage) {
    good = statePage(rt, c, r, w, replyFd);
  } else if (good && op >= OpPollEvent && op < OpFind) {
    good = answerSystem(rt, c, op, r, nowNs, w);
  } else if (good && op >= OpFind && op < OpSourceHandle) {
    good = answerOverlay(rt, c, op, r, fd, w);
  } else if (good && op >= OpSourceHandle) {
    good = answerSystem(rt, c, op, r, nowNs, w);
  } else {
    good = false;
  }
  if (fd >= 0) close(fd);
  if (good && !answered) {
    replies.push_back({w.bytes, replyFd});
  } else if (replyFd >= 0) {
    close(replyFd);
  }
  return good;
}

}  // namespace vrsim

// The operations of a connection rather than of an interface: the hello, the state page, the
// runtime's log, control commands and the camera stand-in's open and notes.
#include <fcntl.h>
#include <openvr.h>

#include <algorithm>
#include <cstdio>

#include "answers.h"
#include "control.h"
#include "publish.h"

namespace vrsim {
namespace {

size_t applications(const Runtime& rt) {
  size_t n = 0;
  for (const auto& [id, c] : rt.clients) n += c.hello;
  return n;
}

}  // namespace

bool answerHello(RequestContext& s, const HelloRequest& q, HelloReply& a) {
  uint32_t error = vr::VRInitError_None;
  if (q.version != kProtocolVersion) {
    error = vr::VRInitError_Driver_RuntimeOutOfDate;
  } else if (q.appType >= vr::VRApplication_VRMonitor) {
    error = vr::VRInitError_Init_InvalidApplicationType;  // the types reserved for the runtime's own programs
  } else if (q.appType == vr::VRApplication_Scene) {
    // Refused at once: accepted, it would get only errors for its frames and, ignoring them, spin.
    error = vr::VRInitError_Init_InvalidApplicationType;
    std::printf("vrsim: pid %d: %s\n", s.c.pid, kSceneRefused);
  } else if (takeFault(s.rt.failInit, error)) {
  } else if (applications(s.rt) >= kMaxClients) {
    error = vr::VRInitError_Init_TooManyObjects;  // the rest of the table is kept for control commands
  }
  if (error == vr::VRInitError_None) {
    s.c.hello = true;
    s.c.appType = q.appType;
  }
  a.error = error;
  return true;
}

// The state page's descriptor goes with the reply when the runtime has a page for it.
bool answerStatePage(RequestContext& s, const StatePageRequest&, StatePageReply& a) {
  if (assignPageSlot(s.rt, s.c)) s.replyFd = fcntl(s.rt.pageFd, F_DUPFD_CLOEXEC, 0);
  a.given = s.replyFd >= 0 ? 1 : 0;
  a.slot = s.replyFd >= 0 ? s.c.pageSlot : kNoSlot;
  return true;
}

bool answerControl(RequestContext& s, const ControlRequest& q, ControlReply&) {
  CtlReply answer = runControl(s.rt, q.args, s.nowNs);
  // One descriptor rides each packet: a reply with more descriptors than text chunks sends empty
  // chunks for the rest.
  size_t chunks =
      std::max((answer.text.size() + kCtlChunk - 1) / kCtlChunk, std::max<size_t>(answer.fds.size(), 1));
  for (size_t i = 0; i < chunks; i++) {
    size_t pos = std::min(i * kCtlChunk, answer.text.size());
    size_t piece = std::min(kCtlChunk, answer.text.size() - pos);
    Writer w;
    w.u32(s.seq);
    encode(w, ControlReply{uint8_t(i + 1 < chunks ? 1 : 0), uint8_t(answer.ok ? 1 : 0), answer.text.substr(pos, piece)});
    OutPacket p;
    p.bytes = w.bytes;
    if (i < answer.fds.size()) p.fd = answer.fds[i];
    s.replies.push_back(p);
  }
  return true;
}

// A line from the application's client library (a call it cannot make as asked) for the log.
void logClientLine(const Client& c, std::string text) {
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  std::printf("vrsim: pid %d: %s\n", c.pid, text.c_str());
}

bool answerNote(RequestContext& s, const NoteRequest& q, NoteReply&) {
  logClientLine(s.c, q.line);
  return true;
}

// The camera stand-in's open (the ring's descriptor goes with the reply) and its notes.
bool answerCameraOpen(RequestContext& s, const CameraOpenRequest& q, CameraOpenReply& a) {
  uint32_t error = 0;
  if (s.c.camera || !openCamera(s.rt, s.c, q.path, error, s.replyFd)) return false;
  s.c.camera = error == 0;
  a.error = error;
  return true;
}

bool answerCameraNote(RequestContext& s, const CameraNoteRequest& q, CameraNoteReply&) {
  if (!s.c.camera) return false;
  noteCamera(s.rt, s.c, q.mode, q.buffers, q.delivered);
  return true;
}

}  // namespace vrsim

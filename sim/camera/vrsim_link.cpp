/*
 * Asks vrsim for a camera over a fresh socket and waits up to half a second for one reply, which
 * carries an error number and the ring's descriptor. On success that socket stays open as the
 * device's link, and later usage notes go out on it. No reply to a note is read here.
 */
#include "vrsim_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "wire.h"

namespace simcam {
namespace {

constexpr uint64_t kOpenTimeoutNs = 500000000ull;
constexpr int kMaxErrno = 4095;

}  // namespace

int openVrsimCamera(const char* path, int& ringFd) {
  ringFd = -1;
  std::string socketFile = vrsim::socketPath("");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketFile.size() >= sizeof addr.sun_path) {
    errno = ENOENT;
    return -1;
  }
  std::memcpy(addr.sun_path, socketFile.c_str(), socketFile.size() + 1);
  int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // No runtime: no camera either.
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(s);
    errno = ENOENT;
    return -1;
  }
  vrsim::Writer w;
  w.u32(vrsim::OpCameraOpen);
  w.u32(1);
  w.str(path);
  uint8_t buf[256];
  int fd = -1;
  long n = vrsim::sendPacket(s, w.bytes, -1)
               ? vrsim::recvPacket(s, buf, sizeof buf, &fd, vrsim::monoNs() + kOpenTimeoutNs)
               : -1;
  vrsim::Reader r(buf, n > 0 ? static_cast<size_t>(n) : 0);
  // The first word is skipped, as only one request has been sent on this new socket.
  r.u32();
  uint32_t error = r.u32();
  bool answered = n > 0 && r.done() && error <= kMaxErrno;
  if (!answered || error != 0 || fd < 0) {
    // A descriptor that came with an error or a malformed reply would otherwise leak.
    if (fd >= 0) close(fd);
    close(s);
    // A well-formed refusal keeps vrsim's own error number; silence, a malformed reply or a
    // missing descriptor becomes EIO.
    errno = answered && error != 0 ? static_cast<int>(error) : EIO;
    return -1;
  }
  ringFd = fd;
  return s;
}

void noteVrsimCamera(int link, uint32_t mode, uint32_t buffers, uint64_t delivered) {
  vrsim::Writer w;
  w.u32(vrsim::OpCameraNote);
  w.u32(0);
  w.u32(mode);
  w.u32(buffers);
  w.u64(delivered);
  vrsim::sendPacket(link, w.bytes, -1);
}

}  // namespace simcam

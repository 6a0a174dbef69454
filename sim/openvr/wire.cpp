/*
 * Packs and unpacks message fields, and moves whole packets, with an optional descriptor, over a
 * local socket. Writer grows a byte string that sendPacket sends as one packet; on the other side
 * recvPacket fills a buffer that a Reader then walks. recvPacket alternates between the
 * non-blocking recvOne and poll until its deadline. Only the Reader carries state from one read to
 * the next: its position and its ok flag.
 */
#include "wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vrsim {

// Shifting fixes the byte order whatever the host's: 0x01020304 is appended as 04 03 02 01.
void Writer::u32(uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; i++) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  bytes.append(b, 4);
}

void Writer::u64(uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; i++) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  bytes.append(b, 8);
}

void Writer::f32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  u32(u);
}

void Writer::str(const std::string& s) {
  u32(static_cast<uint32_t>(s.size()));
  bytes += s;
}

uint8_t Reader::u8() {
  if (!ok || n - pos < 1) {
    ok = false;
    return 0;
  }
  return p[pos++];
}

// pos never passes n, so n - pos cannot wrap below zero. A failed read leaves pos where it was.
uint32_t Reader::u32() {
  if (!ok || n - pos < 4) {
    ok = false;
    return 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(p[pos + i]) << (8 * i);
  pos += 4;
  return v;
}

uint64_t Reader::u64() {
  if (!ok || n - pos < 8) {
    ok = false;
    return 0;
  }
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= static_cast<uint64_t>(p[pos + i]) << (8 * i);
  pos += 8;
  return v;
}

float Reader::f32() {
  uint32_t u = u32();
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

std::string Reader::str(size_t maxLen) {
  uint32_t len = u32();
  // Comparing len with what is left, instead of adding it to pos, avoids overflow, and it happens
  // before anything is allocated for the string.
  if (!ok || len > maxLen || len > n - pos) {
    ok = false;
    return {};
  }
  std::string s(reinterpret_cast<const char*>(p + pos), len);
  pos += len;
  return s;
}

bool Reader::raw(void* out, size_t len) {
  if (!ok || len > n - pos) {
    ok = false;
    // Clears the caller's buffer so that a decoder which checks ok only at the end never works on
    // uninitialised bytes.
    std::memset(out, 0, len);
    return false;
  }
  std::memcpy(out, p + pos, len);
  pos += len;
  return true;
}

std::string socketPath(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  // A variable that is set but empty counts as unset.
  const char* env = std::getenv("VRSIM_SOCKET");
  if (env && *env) return env;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir && *runtimeDir) return std::string(runtimeDir) + "/vrsim.sock";
  return "/tmp/vrsim-" + std::to_string(getuid()) + ".sock";
}

std::string peerRefusal(int sock, const std::string& path) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return "cannot tell who listens at " + path + " (" + std::strerror(errno) + ")";
  if (cred.uid == getuid()) return "";
  return "the listener at " + path + " runs as uid " + std::to_string(cred.uid) + ", not as this user (uid " +
         std::to_string(getuid()) + ")";
}

uint64_t monoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// The kernel duplicates passFd for the receiver, so the caller still owns its copy and has to
// close it.
bool sendPacket(int sock, const std::string& bytes, int passFd) {
  iovec iov{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (passFd >= 0) {
    std::memset(control, 0, sizeof control);
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
  }
  for (;;) {
    ssize_t r = sendmsg(sock, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r >= 0) return static_cast<size_t>(r) == bytes.size();
    if (errno != EINTR) return false;
  }
}

long recvOne(int sock, void* buf, size_t cap, int* fdOut) {
  if (fdOut) *fdOut = -1;
  iovec iov{buf, cap};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // Room for four descriptors, though at most one is handed out, so that a few extras can be
  // received and closed.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t r;
  do {
    r = recvmsg(sock, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  int got = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The length includes the header: with a 16-byte CMSG_LEN(0), a cmsg_len of 24 means two
    // descriptors.
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; i++) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (got < 0 && fdOut) {
        got = fd;
      } else {
        close(fd);
      }
    }
  }
  // Tested after the loop, because descriptors that arrived with a truncated packet are already
  // open here and would leak. Truncated control data also gives -2.
  if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    if (got >= 0) close(got);
    return -2;
  }
  if (r == 0 && got >= 0) {
    close(got);
    return 0;
  }
  if (fdOut) *fdOut = got;
  return static_cast<long>(r);
}

long recvPacket(int sock, void* buf, size_t cap, int* fdOut, uint64_t deadlineNs) {
  for (;;) {
    long r = recvOne(sock, buf, cap, fdOut);
    // A packet already waiting is returned even when the deadline has passed, since the clock is
    // read only after an empty attempt.
    if (r != -1 || errno != EAGAIN) return r;
    uint64_t now = monoNs();
    if (now >= deadlineNs) {
      errno = ETIMEDOUT;
      return -1;
    }
    pollfd pfd{sock, POLLIN, 0};
    // Rounds up to whole milliseconds: 300000 ns left waits 1 ms, where rounding down would give 0
    // and spin. After a signal the loop recomputes the remaining time.
    int waitMs = static_cast<int>((deadlineNs - now + 999999) / 1000000);
    if (poll(&pfd, 1, waitMs) < 0 && errno != EINTR) return -1;
  }
}

}  // namespace vrsim

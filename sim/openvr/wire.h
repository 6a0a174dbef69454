// The message format between the client library and vrsim: one request and one reply per
// SOCK_SEQPACKET packet, little-endian fields packed in order, strings as a 32-bit length and the
// bytes. A request starts with its operation and a sequence number, its reply with that number;
// the fields that follow are listed in wire_ops.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "wire_ops.h"

namespace vrsim {

// Bumped whenever a message changes shape; the runtime refuses clients of another version.
constexpr uint32_t kProtocolVersion = 2;
// Why the runtime refuses a scene application's hello (VRInitError_Init_InvalidApplicationType):
// vrsim's log and the application's standard error say it alike.
constexpr const char* kSceneRefused =
    "a scene application (VRApplication_Scene) is refused: vrsim runs overlay applications only and "
    "composites no scene, so VR_Init fails with VRInitError_Init_InvalidApplicationType";
// Largest packet either side sends or accepts.
constexpr size_t kMaxPacket = 64 * 1024;
// A reply larger than this is sent as several Control chunks.
constexpr size_t kCtlChunk = 32 * 1024;

// A DMA-buf import describes at most this many planes.
constexpr uint32_t kMaxWirePlanes = 4;

// The operation numbers, from the table in wire_ops.h.
enum Op : uint32_t {
#define X(name, number, who, sends, request, reply) Op##name = number,
  VRSIM_OPS(X)
#undef X
};

// Two rows sharing a number would have one operation answered by another's handler; the tables
// are edited in separate blocks, so the compiler checks it.
constexpr bool operationNumbersDistinct() {
  constexpr uint32_t numbers[] = {
#define X(name, number, who, sends, request, reply) number,
      VRSIM_OPS(X)
#undef X
  };
  for (size_t i = 0; i < std::size(numbers); ++i)
    for (size_t j = i + 1; j < std::size(numbers); ++j)
      if (numbers[i] == numbers[j]) return false;
  return true;
}
static_assert(operationNumbersDistinct(), "two operations in wire_ops.h share a number");

// Appends fields to a packet.
struct Writer {
  std::string bytes;

  void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  void u32(uint32_t v);
  void u64(uint64_t v);
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v);
  void str(const std::string& s);
  void raw(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
};

// Reads fields from a received packet. Every read checks the remaining length: a short packet
// makes `ok` false and further reads yield zeros, so a decoder checks `ok` once at the end.
struct Reader {
  const uint8_t* p;
  size_t n;
  size_t pos = 0;
  bool ok = true;

  Reader(const void* data, size_t size) : p(static_cast<const uint8_t*>(data)), n(size) {}

  uint8_t u8();
  uint32_t u32();
  uint64_t u64();
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32();
  // Strings longer than `maxLen` (or than what is left) fail the read.
  std::string str(size_t maxLen);
  bool raw(void* out, size_t len);
  // True when every byte was consumed and every read succeeded.
  bool done() const { return ok && pos == n; }
};

// The socket path: `explicitPath` when not empty, else $VRSIM_SOCKET, else
// $XDG_RUNTIME_DIR/vrsim.sock, else /tmp/vrsim-<uid>.sock.
std::string socketPath(const std::string& explicitPath);

// Why the listener on the connected socket `sock` is not to be talked to: "" when its uid
// (SO_PEERCRED) is ours, else one sentence naming both uids. A socket path in a shared directory
// (/tmp) may be another user's listener, and what we send it is ours.
std::string peerRefusal(int sock, const std::string& path);

// Sends one packet (with `passFd` attached when not negative) without blocking; false on any error,
// including a full socket buffer. Never raises SIGPIPE.
bool sendPacket(int sock, const std::string& bytes, int passFd);
// Takes one packet that is already waiting, without blocking: as recvPacket, but -1 with errno
// EAGAIN when there is none.
long recvOne(int sock, void* buf, size_t cap, int* fdOut);
// Waits until `deadlineNs` (monotonic) for one packet. Returns its length, 0 when the peer closed,
// -1 on error or timeout (errno ETIMEDOUT), -2 when the packet was larger than `cap`. A received
// descriptor goes to *fdOut (else -1); extra descriptors are closed.
long recvPacket(int sock, void* buf, size_t cap, int* fdOut, uint64_t deadlineNs);

uint64_t monoNs();

}  // namespace vrsim

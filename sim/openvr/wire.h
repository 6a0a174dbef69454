// The message format between the client library and vrsim: one request and one reply per
// SOCK_SEQPACKET packet, little-endian fields packed in order, strings as a 32-bit length and the
// bytes. A buffer import carries its descriptor as SCM_RIGHTS ancillary data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrsim {

// Bumped whenever a message changes shape; the runtime refuses clients of another version.
constexpr uint32_t kProtocolVersion = 2;
// Largest packet either side sends or accepts.
constexpr size_t kMaxPacket = 64 * 1024;
// A reply larger than this is sent as several Ctl chunks.
constexpr size_t kCtlChunk = 32 * 1024;

enum Op : uint32_t {
  OpHello = 1,  // u32 app type, u32 protocol version -> u32 init error
  OpCtl = 2,    // u32 argc, argc strings -> chunks: u8 more, u8 ok, string text (+ a descriptor)
  OpStatePage = 3,  // -> u8 given, u32 slot (+ the state page's descriptor when given)
  OpNote = 4,       // string line for the runtime's log -> nothing

  OpPollEvent = 10,    // -> u8 has, u32 type, u32 device, f32 age, 48 bytes of data
  OpAckQuit = 11,      // -> nothing
  OpPoses = 12,        // u32 origin, f32 predict, u32 count -> u32 n, n poses
  OpEyeToHead = 13,    // u32 eye -> 12 f32
  OpVsync = 14,        // -> u8 ok, f32 seconds, u64 frame
  OpFloatProp = 15,    // u32 device, u32 prop -> u32 error, f32 value
  OpStringProp = 16,   // u32 device, u32 prop -> u32 error, string value
  OpIndexForRole = 17, // u32 role -> u32 index
  OpRoleForIndex = 18, // u32 index -> u32 role
  OpDeviceClass = 19,  // u32 index -> u32 class
  OpConnected = 20,    // u32 index -> u8 connected

  OpFind = 30,             // string key -> u32 error, u64 handle
  OpCreate = 31,           // string key, string name -> u32 error, u64 handle
  OpDestroy = 32,          // u64 handle -> u32 error
  OpSetFlag = 33,          // u64 handle, u32 flag, u8 on -> u32 error
  OpGetFlags = 34,         // u64 handle -> u32 error, u32 flags
  OpSetWidth = 35,         // u64 handle, f32 metres -> u32 error
  OpGetWidth = 36,         // u64 handle -> u32 error, f32 metres
  OpSetTransform = 37,     // u64 handle, u32 origin, 12 f32 -> u32 error
  OpCoordTransform = 38,   // u64 handle, u32 origin, f32 x, f32 y -> u32 error, 12 f32
  OpShow = 39,             // u64 handle, u8 visible -> u32 error
  OpIsVisible = 40,        // u64 handle -> u8 visible
  OpGetMouseScale = 41,    // u64 handle -> u32 error, f32 w, f32 h
  OpSetMouseScale = 42,    // u64 handle, f32 w, f32 h -> u32 error
  OpSetTexture = 43,       // u64 handle, u64 texture, i32 type, i32 colour space -> u32 error
  OpGetTextureSize = 44,   // u64 handle -> u32 error, u32 w, u32 h
  OpDashboardVisible = 45, // -> u8 visible
  OpPollOverlayEvent = 47, // u64 handle -> as OpPollEvent
  OpSetBounds = 48,        // u64 handle, f32 uMin, vMin, uMax, vMax -> u32 error
  OpSetInputMethod = 49,   // u64 handle, u32 method -> u32 error
  OpCreateDashboard = 50,  // string key, string name -> u32 error, u64 main, u64 thumbnail
  OpShowDashboard = 51,    // string key of a dashboard overlay, or "" -> nothing

  OpImport = 60,  // u32 app type, u32 w, h, depth, mips, layers, samples, format, u64 modifier,
                  // u32 planes, planes x (u32 offset, u32 stride); descriptor -> u8 ok, u64 handle
  OpUnref = 61,   // u64 handle -> u8 ok

  OpSourceHandle = 70,    // string path -> u32 error, u64 handle
  OpComponentState = 71,  // string model, string component, u64 device path, u8 wheel
                          // -> u8 ok, 12 f32, 12 f32, u32 properties

  // The camera stand-in's connection (one per open device; it never says hello).
  OpCameraOpen = 80,  // string path -> u32 errno (0: opened) (+ the camera ring's descriptor)
  OpCameraNote = 81,  // u32 mode (0 open, 1 mmap, 2 read), u32 buffers, u64 frames delivered;
                      // no reply
};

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

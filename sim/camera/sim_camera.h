// The camera stand-in as tests drive it. In the sim build the capture's system calls (feed_device.h)
// land in a V4L2 emulation that behaves like a strict driver: G_FMT; REQBUFS granting what it
// chooses; QUERYBUF offsets and lengths; real mappings of shared memory; QBUF and DQBUF with
// buffer states, EINVAL on misuse, EAGAIN when nothing is ready, sequence numbers, bytesused and
// timestamps; STREAMON and STREAMOFF; read() of one frame per call; poll; ENOTTY for anything else.
// Its frames come from a camera ring (camera_ring.h): vrsim's, asked for over vrsim's socket when a
// device is opened, or one a test attaches to a path in its own process. Quirks make the device
// answer with hostile values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simcam {

// Hostile answers; -1 (or false, 0) leaves the driver's own.
struct CameraQuirks {
  int64_t width = -1, height = -1, stride = -1;  // what G_FMT reports
  int64_t grantBuffers = -1;                     // REQBUFS grants this many (the driver's own choice: 2 to 8)
  int64_t bufferLength = -1;                     // QUERYBUF reports this length (the mapping may then fail)
  int64_t bufferOffset = -1;                     // QUERYBUF reports this offset
  int64_t bytesused = -1;                        // DQBUF reports this
  int64_t index = -1;         // DQBUF reports this index (the buffer it took stays with the caller)
  uint32_t flags = 0;         // added to DQBUF's flags (e.g. V4L2_BUF_FLAG_ERROR)
  bool sequenceZero = false;  // DQBUF reports sequence 0
  int pollErrno = 0;          // poll fails at once with this error
  bool pollError = false;     // poll reports POLLERR at once
  bool pollReady = false;     // poll reports POLLIN at once, frame or not
  int64_t readBytes = -1;     // read() gives at most this many bytes of each frame
  int64_t readPiece = -1;     // read() hands each frame over in pieces of at most this many bytes
  int readInterrupt = 0;      // with readPiece, every other frame's second piece fails with this
                              // error (EINTR, EAGAIN) and the rest of that frame is dropped
};

// Serves `path` in this process from the ring behind `ringFd` (the emulation keeps a duplicate)
// instead of asking vrsim; false when the descriptor is no camera ring.
bool attachLocalCamera(const std::string& path, int ringFd);
void detachLocalCamera(const std::string& path);
// Quirks of every later call on devices opened at `path` (a device already open takes them too).
void setCameraQuirks(const std::string& path, const CameraQuirks& quirks);

// The calls made on devices at `path` since the last clear, one entry each: "open", "G_FMT",
// "REQBUFS 2", "QUERYBUF 0", "mmap 0", "QBUF 0", "STREAMON", "DQBUF", "STREAMOFF", "munmap 0",
// "REQBUFS 0", "read", "close"; a failed call ends in " -> ERRNO" (e.g. "DQBUF -> EAGAIN"). poll is
// not listed.
std::vector<std::string> cameraCalls(const std::string& path);
void clearCameraCalls(const std::string& path);
// Devices open now, and buffer mappings that callers still hold.
int openCameraDevices();
int mappedCameraBuffers();

}  // namespace simcam

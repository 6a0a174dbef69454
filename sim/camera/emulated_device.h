// One open device of the V4L2 emulation: its format as of the open, its buffers and their states,
// and how it answers each call, as a strict driver does. The emulation (v4l2_emulation.cpp) holds
// the devices, serialises the calls and logs them; nothing here takes a lock.
#pragma once

#include <linux/videodev2.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "camera_ring.h"
#include "sim_camera.h"

namespace simcam {

enum class BufState { User, Queued, Done };

struct Buf {
  BufState state = BufState::User;
  uint32_t bytesused = 0;
  uint32_t sequence = 0;
  uint64_t exposureNs = 0;
  int mapped = 0;
};

struct Device {
  CameraQuirks quirks;  // as set for its path when the call began
  int fd = -1;
  bool local = false;  // the ring belongs to this process (attachLocalCamera)
  std::string path;
  const CameraRing* ring = nullptr;
  bool nonblocking = false;

  // The format as of the open: what G_FMT reports, and how frames are laid out.
  uint32_t fourcc = 0, width = 0, height = 0, reportedStride = 0, stride = 0;
  uint64_t sizeimage = 0;

  int memFd = -1;
  uint8_t* mem = nullptr;
  size_t memBytes = 0;
  size_t spacing = 0;    // bytes from one buffer to the next, page-aligned
  uint32_t granted = 0;  // REQBUFS's answer (may exceed bufs.size() under a hostile grant)
  std::vector<Buf> bufs;
  std::deque<uint32_t> queued, done;
  bool streaming = false;
  bool reading = false;
  uint64_t lastFrame = 0;   // the newest ring frame looked at
  uint64_t startFrame = 0;  // the ring's newest frame at STREAMON
  uint64_t delivered = 0;
  std::vector<uint8_t> scratch;
  size_t pieceAt = 0, pieceLeft = 0;  // the frame in scratch that read() is handing over in pieces
  // The camera now films another geometry: this opening is over, as after an unplug.
  bool reconfigured = false;
};

// Unplugged, reconfigured, or vrsim (which holds the camera) is gone.
bool gone(const Device& d);
// Gives the buffers' memory back (mappings the caller holds keep their pages).
void freeBuffers(Device& d);
// Whether the device refuses this memory-mapped streaming step.
bool refused(const Device& d, uint32_t step);
// A call's name in the log, e.g. "REQBUFS 2".
std::string requestName(unsigned long request, const void* arg);
// One ioctl: 0 or the errno it fails with.
int control(Device& d, unsigned long request, void* arg);
// One read(): the newest frame not yet read, at most `count` bytes of it (the rest is discarded).
// 0 with `n` set (0 at end of file), or an errno (EAGAIN when no frame is new).
int readOnce(Device& d, void* buf, size_t count, ssize_t& n);
// What poll reports for the device now (a first poll starts read() streaming, as drivers do).
short readiness(Device& d, short events);
// Fills the device's format from its ring; false when there is no camera.
bool takeFormat(Device& d);

}  // namespace simcam

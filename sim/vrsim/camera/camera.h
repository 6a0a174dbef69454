// vrsim's passthrough camera: the scene's camera with the faults `vrsim ctl camera` sets, the
// camera ring that the V4L2 stand-in in each reader maps, the readers (one connection per open
// device) and the thread that films the world from the tracked head at each exposure and
// publishes the frame once it is due (exposure plus latency). Frames are made only while some
// reader streams; a frame whose view did not change is the previous one again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera_render.h"
#include "camera_ring.h"
#include "world.h"

namespace vrsim {

struct Runtime;
struct Client;

struct CameraFaults {
  bool black = false;  // frames are all black
  bool stall = false;  // no frames at all
  bool eof = false;    // read() ends, DQBUF fails
  uint32_t noMmapStep = simcam::StepNone;
  uint32_t fourcc = simcam::kFourccRgb24;
};

struct CameraReader {
  pid_t pid = 0;
  uint32_t mode = 0;  // simcam::NoteMode
  uint32_t buffers = 0;
  uint64_t delivered = 0;
};

struct CameraWorker;

struct Camera {
  CameraSpec live;  // the scene's camera with size, stride, rate and latency as last set
  CameraFaults faults;
  simcam::CameraRing* ring = nullptr;
  int ringFd = -1;
  std::map<int, CameraReader> readers;  // by client id
  uint64_t opens = 0;
  std::shared_ptr<CameraWorker> worker;
};

// Makes the ring and starts filming (the server; a runtime without them has no camera to open).
void startCamera(Runtime& rt);
void stopCamera(Runtime& rt);
// Hands the world as it is now to the filming thread and the device's description to the ring.
void publishCamera(Runtime& rt);

// The visible Steam overlays as the camera sees them: none while the dashboard is hidden.
std::vector<CameraQuad> steamQuads(const Runtime& rt);

// OpCameraOpen and OpCameraNote of a camera connection; false for a malformed request.
bool openCamera(Runtime& rt, Client& c, const std::string& path, uint32_t& error, int& ringFd);
void noteCamera(Runtime& rt, Client& c, uint32_t mode, uint32_t buffers, uint64_t delivered);

// `vrsim ctl camera [OPTIONS]`: applies the options; the camera's state as JSON, or false with the
// usage in `text`.
bool controlCamera(Runtime& rt, const std::vector<std::string>& args, std::string& text);

}  // namespace vrsim

// IVRTrackedCamera: the headset's camera is vrsim's camera stand-in. A streaming service is a
// reader of the stand-in's frame ring (its own connection to vrsim, which films while someone
// streams); a frame is the newest the ring holds, as RGBA, with the headset's pose at its exposure.
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "camera_ring.h"
#include "client.h"
#include "interface_bases.h"
#include "service_names.h"
#include "vrsim_link.h"

namespace vrsim {
namespace {

constexpr uint32_t kBytesPerPixel = 4;  // frames are handed out as RGBA
constexpr size_t kMaxStreams = 8;

struct Stream {
  int link = -1;
  int ringFd = -1;
  const simcam::CameraRing* ring = nullptr;
  std::vector<uint8_t> rgb;  // the frame as the ring holds it
};

void closeStream(Stream& s) {
  if (s.ring) simcam::unmapCameraRing(s.ring);
  if (s.ringFd >= 0) close(s.ringFd);
  if (s.link >= 0) close(s.link);
  s = Stream{};
}

// The camera of device `index`, or false (its error in `error`) when it has none.
bool cameraOf(vr::TrackedDeviceIndex_t index, TrackedCameraReply& camera, vr::EVRTrackedCameraError& error) {
  if (!ask(TrackedCameraRequest{}, camera)) {
    error = vr::VRTrackedCameraError_IPCFailure;
    return false;
  }
  bool has = index == vr::k_unTrackedDeviceIndex_Hmd && camera.present && camera.width > 0 && camera.height > 0;
  error = has ? vr::VRTrackedCameraError_None : vr::VRTrackedCameraError_NotSupportedForThisDevice;
  return has;
}

bool knownFrameType(vr::EVRTrackedCameraFrameType type) {
  return type == vr::VRTrackedCameraFrameType_Distorted || type == vr::VRTrackedCameraFrameType_Undistorted ||
         type == vr::VRTrackedCameraFrameType_MaximumUndistorted;
}

// The headset's pose `ns` (CLOCK_MONOTONIC) from now, in the camera's tracking space.
vr::TrackedDevicePose_t headPoseAt(uint64_t ns, vr::ETrackingUniverseOrigin origin) {
  vr::TrackedDevicePose_t pose{};
  double ahead = (double(ns) - double(monoNs())) / 1e9;
  systemInterface()->GetDeviceToAbsoluteTrackingPose(origin, static_cast<float>(ahead), &pose, 1);
  return pose;
}

struct TrackedCamera : IVRTrackedCameraBase {
  std::mutex mutex;
  std::map<vr::TrackedCameraHandle_t, Stream> streams;
  vr::TrackedCameraHandle_t nextHandle = 1;
  vr::ETrackingUniverseOrigin origin = vr::TrackingUniverseStanding;

  const char* GetCameraErrorNameFromEnum(vr::EVRTrackedCameraError e) override {
    return cameraErrorName(static_cast<uint32_t>(e));
  }

  vr::EVRTrackedCameraError HasCamera(vr::TrackedDeviceIndex_t index, bool* has) override {
    if (!has) return vr::VRTrackedCameraError_InvalidArgument;
    TrackedCameraReply camera;
    vr::EVRTrackedCameraError error;
    *has = cameraOf(index, camera, error);
    return error == vr::VRTrackedCameraError_IPCFailure ? error : vr::VRTrackedCameraError_None;
  }

  // The stand-in's lens has no distortion: every frame type is the whole picture.
  vr::EVRTrackedCameraError GetCameraFrameSize(vr::TrackedDeviceIndex_t index, vr::EVRTrackedCameraFrameType type,
                                               uint32_t* width, uint32_t* height, uint32_t* bytes) override {
    if (width) *width = 0;
    if (height) *height = 0;
    if (bytes) *bytes = 0;
    if (!width || !height || !bytes || !knownFrameType(type)) return vr::VRTrackedCameraError_InvalidArgument;
    TrackedCameraReply camera;
    vr::EVRTrackedCameraError error;
    if (!cameraOf(index, camera, error)) return error;
    *width = camera.width;
    *height = camera.height;
    *bytes = camera.width * camera.height * kBytesPerPixel;
    return vr::VRTrackedCameraError_None;
  }

  // In pixels, from the calibration: u = su x tangent + ou in fractions of the width, v likewise
  // of the height (sv is negative: image rows run down).
  vr::EVRTrackedCameraError GetCameraIntrinsics(vr::TrackedDeviceIndex_t index, uint32_t cameraIndex,
                                                vr::EVRTrackedCameraFrameType type, vr::HmdVector2_t* focal,
                                                vr::HmdVector2_t* centre) override {
    if (focal) *focal = vr::HmdVector2_t{};
    if (centre) *centre = vr::HmdVector2_t{};
    if (!focal || !centre || !knownFrameType(type)) return vr::VRTrackedCameraError_InvalidArgument;
    TrackedCameraReply c;
    vr::EVRTrackedCameraError error;
    if (!cameraOf(index, c, error)) return error;
    if (cameraIndex != 0) return vr::VRTrackedCameraError_InvalidArgument;  // one camera
    float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    *focal = vr::HmdVector2_t{{c.su * w, -c.sv * h}};
    *centre = vr::HmdVector2_t{{c.ou * w, c.ov * h}};
    return vr::VRTrackedCameraError_None;
  }

  vr::EVRTrackedCameraError AcquireVideoStreamingService(vr::TrackedDeviceIndex_t index,
                                                         vr::TrackedCameraHandle_t* handle) override {
    if (!handle) return vr::VRTrackedCameraError_InvalidArgument;
    *handle = 0;
    TrackedCameraReply camera;
    vr::EVRTrackedCameraError error;
    if (!cameraOf(index, camera, error)) return error;
    std::lock_guard<std::mutex> lock(mutex);
    if (streams.size() >= kMaxStreams) return vr::VRTrackedCameraError_OutOfHandles;
    Stream s;
    s.link = simcam::openVrsimCamera(camera.path.c_str(), s.ringFd);
    if (s.link < 0) return vr::VRTrackedCameraError_StreamSetupFailure;
    s.ring = simcam::mapCameraRing(s.ringFd);
    if (!s.ring) {
      closeStream(s);
      return vr::VRTrackedCameraError_SharedMemoryFailure;
    }
    // As a reader that streams by memory mapping: vrsim films from now on.
    simcam::noteVrsimCamera(s.link, simcam::NoteMmap, 1, 0);
    *handle = nextHandle++;
    streams[*handle] = std::move(s);
    return vr::VRTrackedCameraError_None;
  }

  vr::EVRTrackedCameraError ReleaseVideoStreamingService(vr::TrackedCameraHandle_t handle) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(handle);
    if (it == streams.end()) return vr::VRTrackedCameraError_InvalidHandle;
    closeStream(it->second);
    streams.erase(it);
    return vr::VRTrackedCameraError_None;
  }

  vr::EVRTrackedCameraError GetVideoStreamFrameBuffer(vr::TrackedCameraHandle_t handle,
                                                      vr::EVRTrackedCameraFrameType type, void* buffer,
                                                      uint32_t bufferSize, vr::CameraVideoStreamFrameHeader_t* header,
                                                      uint32_t headerSize) override {
    if (header && headerSize == sizeof *header) *header = vr::CameraVideoStreamFrameHeader_t{};
    vr::EVRTrackedCameraError error = copyFrame(handle, type, buffer, bufferSize, header, headerSize);
    // The pose is asked for once the streams' lock is released: a connection that ends closes the
    // streams while it holds its own lock, so the streams' lock never waits for the connection's.
    if (error == vr::VRTrackedCameraError_None && header)
      header->trackedDevicePose = headPoseAt(header->ulFrameExposureTime, GetCameraTrackingSpace());
    return error;
  }

  // The newest frame into the caller's buffer and header (but its pose).
  vr::EVRTrackedCameraError copyFrame(vr::TrackedCameraHandle_t handle, vr::EVRTrackedCameraFrameType type, void* buffer,
                                      uint32_t bufferSize, vr::CameraVideoStreamFrameHeader_t* header,
                                      uint32_t headerSize) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(handle);
    if (it == streams.end()) return vr::VRTrackedCameraError_InvalidHandle;
    if (header && headerSize != sizeof *header) return vr::VRTrackedCameraError_InvalidFrameHeaderVersion;
    if (!knownFrameType(type)) return vr::VRTrackedCameraError_InvalidArgument;
    Stream& s = it->second;
    if (!s.ring->device.present.load(std::memory_order_relaxed)) return vr::VRTrackedCameraError_NoFrameAvailable;
    simcam::RingFrame f;
    bool got = false;
    // The newest frame, again if the publisher overwrote it while it was copied.
    for (int attempt = 0; attempt < 4 && !got; attempt++) {
      uint64_t latest = s.ring->latest.load(std::memory_order_acquire);
      if (latest == 0) return vr::VRTrackedCameraError_NoFrameAvailable;
      s.rgb.resize(s.ring->slotBytes);
      got = simcam::readFrame(*s.ring, latest, f, s.rgb.data(), s.rgb.size());
    }
    if (!got || f.width == 0 || f.height == 0 || f.stride < f.width * 3) return vr::VRTrackedCameraError_FrameBufferingFailure;
    uint64_t need = uint64_t(f.width) * f.height * kBytesPerPixel;
    if (buffer && bufferSize < need) return vr::VRTrackedCameraError_InvalidFrameBufferSize;
    if (buffer) {
      auto* out = static_cast<uint8_t*>(buffer);
      for (uint32_t y = 0; y < f.height; y++) {
        const uint8_t* row = s.rgb.data() + size_t(y) * f.stride;
        for (uint32_t x = 0; x < f.width; x++) {
          uint8_t* p = out + (size_t(y) * f.width + x) * kBytesPerPixel;
          p[0] = row[x * 3];
          p[1] = row[x * 3 + 1];
          p[2] = row[x * 3 + 2];
          p[3] = 255;
        }
      }
    }
    if (header) {
      header->eFrameType = type;
      header->nWidth = f.width;
      header->nHeight = f.height;
      header->nBytesPerPixel = kBytesPerPixel;
      header->nFrameSequence = static_cast<uint32_t>(f.frame);
      header->ulFrameExposureTime = f.exposureNs;
    }
    return vr::VRTrackedCameraError_None;
  }

  void SetCameraTrackingSpace(vr::ETrackingUniverseOrigin universe) override {
    std::lock_guard<std::mutex> lock(mutex);
    origin = universe;
  }
  vr::ETrackingUniverseOrigin GetCameraTrackingSpace() override {
    std::lock_guard<std::mutex> lock(mutex);
    return origin;
  }
};

TrackedCamera& trackedCamera() {
  static TrackedCamera c;
  return c;
}

}  // namespace

vr::IVRTrackedCamera* trackedCameraInterface() { return &trackedCamera(); }

void forgetCameraStreams() {
  TrackedCamera& c = trackedCamera();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (auto& [handle, s] : c.streams) closeStream(s);
  c.streams.clear();
}

}  // namespace vrsim

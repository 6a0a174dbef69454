// IVRTrackedCamera: what the headset's camera is (the frames themselves come through the camera
// stand-in's ring, which the client library opens as a reader).
#include "answers.h"

namespace vrsim {

bool answerTrackedCamera(RequestContext& s, const TrackedCameraRequest&, TrackedCameraReply& a) {
  const CameraSpec& c = s.rt.camera.live;
  a.present = c.present && s.rt.camera.ring ? 1 : 0;
  a.path = c.path.substr(0, 4096);
  a.width = c.width;
  a.height = c.height;
  a.su = c.su;
  a.ou = c.ou;
  a.sv = c.sv;
  a.ov = c.ov;
  return true;
}

}  // namespace vrsim

// The passthrough feed: the capture thread's hand-off, the frame last taken from it, the camera's
// calibration and where it sits on the head, the head poses its exposures are looked up in, and
// its luminance. The capture thread is started at start-up and joined at teardown (FeedCapture).
#pragma once

#include "pose.h"
#include "room/feed.h"
#include "room/pose_history.h"

namespace tzo::vitrd {

struct FeedState {
  FeedCapture capture;
  FeedFrame frame;  // the latest frame taken for integration (capture.take)
  FeedCalib calib;
  Pose eyeToHead{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.032f, 0, 0}};  // the right eye until read
  PoseHistory poseHistory;
  float env = 0;  // the luminance EMA ("env" of the status line)
  bool envValid = false;
};

}  // namespace tzo::vitrd
